#pragma once

#include <string>
#include <vector>

typedef struct ssl_ctx_st SSL_CTX;
typedef struct evp_pkey_st EVP_PKEY;
typedef struct x509_st X509;

// A certificate authority made for one test, with server identities it signs,
// all made at run time with OpenSSL (EC P-256 keys, SHA-256 signatures).
//
//     TestCertificateAuthority authority(dir.Path());
//     ScopedEnv trust("SSL_CERT_FILE", authority.CertificateFile().c_str());
//     TestHttpServer server(authority.ServerContext({"localhost", "127.0.0.1"}));
//
// The authority's certificate is written to <directory>/<name>.pem, where a
// client that is told to trust it (SSL_CERT_FILE) finds it.
class TestCertificateAuthority {
public:
	explicit TestCertificateAuthority(const std::string& directory,
		const std::string& name = "test-ca");
	~TestCertificateAuthority();

	TestCertificateAuthority(const TestCertificateAuthority&) = delete;
	TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

	const std::string& CertificateFile() const { return fFile; }

	// A TLS server context whose certificate names the given host names and
	// IPv4 addresses (written as such), valid from validFromDays to
	// validToDays around now. Owned by the authority.
	SSL_CTX* ServerContext(const std::vector<std::string>& names, int validFromDays = -1,
		int validToDays = 30);

private:
	std::string fFile;
	EVP_PKEY* fKey;
	X509* fCertificate;
	long fSerial;
	std::vector<SSL_CTX*> fContexts;
};
