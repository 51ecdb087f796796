/*
 * Makes a self-signed authority and then, on request, server certificates signed with its key.
 * Both start in NewCertificate, gain extensions through AddExtension and are signed last. The
 * authority's certificate is written to a PEM file for clients, while each server certificate and
 * its fresh key go into an SSL_CTX kept until the authority is destroyed. Any step passed to Check
 * aborts the process when it fails.
 */
#include "TestCertificates.h"

#include <arpa/inet.h>
#include <cstdio>
#include <cstdlib>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace {

void Check(bool condition, const char* what)
{
	if (!condition) {
		fprintf(stderr, "TestCertificateAuthority: %s failed\n", what);
		abort();
	}
}

EVP_PKEY* NewKey()
{
	EVP_PKEY* key = EVP_EC_gen("P-256");
	Check(key != nullptr, "key generation");
	return key;
}

void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value)
{
	X509V3_CTX context;
	X509V3_set_ctx_nodb(&context);
	// The context tells OpenSSL where computed values come from: "hash" uses the subject's public
	// key, and "keyid" uses the issuer's key identifier.
	X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
	X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
	Check(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "extension");
	// X509_add_ext stores a copy, so this one is still ours to free.
	X509_EXTENSION_free(extension);
}

X509* NewCertificate(EVP_PKEY* key, const std::string& commonName, long serial, int fromDays,
	int toDays)
{
	X509* certificate = X509_new();
	// The version field counts from zero, so 2 means X.509 v3, which extensions require.
	X509_set_version(certificate, 2);
	ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
	// Both limits are offsets from the current time in seconds: -1 day gives -86400, so the
	// certificate is already valid.
	X509_gmtime_adj(X509_getm_notBefore(certificate), (long)fromDays * 86400);
	X509_gmtime_adj(X509_getm_notAfter(certificate), (long)toDays * 86400);
	X509_set_pubkey(certificate, key);
	X509_NAME_add_entry_by_txt(X509_get_subject_name(certificate), "CN", MBSTRING_ASC,
		(const unsigned char*)commonName.c_str(), -1, -1, 0);
	return certificate;
}

}  // namespace

TestCertificateAuthority::TestCertificateAuthority(const std::string& directory,
	const std::string& name)
	: fFile(directory + "/" + name + ".pem"), fKey(NewKey()), fCertificate(nullptr), fSerial(1)
{
	// The authority takes serial 1 and its servers take 2, 3 and so on, so no serial repeats under
	// one issuer.
	fCertificate = NewCertificate(fKey, "Newsvane " + name, fSerial++, -1, 365);
	X509_set_issuer_name(fCertificate, X509_get_subject_name(fCertificate));
	AddExtension(fCertificate, fCertificate, NID_basic_constraints, "critical,CA:TRUE");
	AddExtension(fCertificate, fCertificate, NID_key_usage, "critical,keyCertSign,cRLSign");
	// This identifier must exist before ServerContext runs, because "keyid" there copies it.
	AddExtension(fCertificate, fCertificate, NID_subject_key_identifier, "hash");
	// The signature covers the names, dates and extensions, so it has to come after all of them.
	Check(X509_sign(fCertificate, fKey, EVP_sha256()) > 0, "signing the authority");

	FILE* file = fopen(fFile.c_str(), "w");
	Check(file != nullptr && PEM_write_X509(file, fCertificate) == 1, "writing the authority");
	fclose(file);
}

TestCertificateAuthority::~TestCertificateAuthority()
{
	for (SSL_CTX* context : fContexts)
		SSL_CTX_free(context);
	X509_free(fCertificate);
	EVP_PKEY_free(fKey);
}

SSL_CTX* TestCertificateAuthority::ServerContext(const std::vector<std::string>& names,
	int validFromDays, int validToDays)
{
	EVP_PKEY* key = NewKey();
	// Without names the common name is "server" and no alternative names are added.
	X509* certificate = NewCertificate(key, names.empty() ? "server" : names[0], fSerial++,
		validFromDays, validToDays);
	X509_set_issuer_name(certificate, X509_get_subject_name(fCertificate));
	std::string alternatives;
	for (const std::string& name : names) {
		struct in_addr address;
		bool isAddress = inet_pton(AF_INET, name.c_str(), &address) == 1;
		alternatives +=
			(alternatives.empty() ? "" : ",") + std::string(isAddress ? "IP:" : "DNS:") + name;
	}
	AddExtension(certificate, fCertificate, NID_basic_constraints, "critical,CA:FALSE");
	AddExtension(certificate, fCertificate, NID_ext_key_usage, "serverAuth");
	AddExtension(certificate, fCertificate, NID_authority_key_identifier, "keyid");
	if (!alternatives.empty())
		AddExtension(certificate, fCertificate, NID_subject_alt_name, alternatives);
	Check(X509_sign(certificate, fKey, EVP_sha256()) > 0, "signing the server");

	SSL_CTX* context = SSL_CTX_new(TLS_server_method());
	Check(context != nullptr && SSL_CTX_use_certificate(context, certificate) == 1
			  && SSL_CTX_use_PrivateKey(context, key) == 1,
		"server context");
	// The context holds its own references to the certificate and key, so the local ones are
	// released.
	X509_free(certificate);
	EVP_PKEY_free(key);
	fContexts.push_back(context);
	return context;
}
