#!/usr/bin/perl -w
# rss.pl: turns one downloaded news feed into headline lines.
#
# Standard input is the download file exactly as the fetcher stored it: the
# HTTP status line, the header lines, an empty line, then the body as it came
# over the wire (possibly in chunked transfer coding, possibly compressed).
# Standard output gets one UTF-8 line per feed item, ended by CR LF:
#
#     source~date~headline~link
#
# Reading order, a module of lib/Newsvane/Converter each: Http (HTTP framing)
# -> Encoding (bytes to text) -> Xml (a forgiving tree builder) -> Items
# (items to lines, with Dates and Url). The modules export nothing; their
# functions are called by their full names, as importing them would cost
# start-up (the core Exporter alone half a millisecond).
#
# The feed is hostile input. Everything here runs in time linear in its size:
# terminators are found with index(), regular expressions are anchored or
# bounded and use possessive quantifiers where a match could fail late, an end
# tag that closes nothing costs one look-up, work repeated for every item (the
# base address, the source) is bounded by the caps of the fields, nothing from
# the feed is ever evaluated, external entities are never fetched and entities
# declared in a document type are never expanded.
#
# A converter is installed as a single file beside its services, so the
# modules are written into the shipped rss.pl by bundle.pl beside this file.
# The converter runs once per service in every cycle, so its start-up counts:
# the input is read before any module is compiled, so that an empty download
# costs no more than perl's own start; what only some feeds need (Encode for
# the legacy encodings, the inflater, the base64 decoder, the tables of
# entities, encoding labels and month names) is loaded or built when a feed
# needs it, and in the shipped file the subs marked "rarely needed" (the
# legacy encodings, references, HTML in titles, the date forms besides RFC
# 822 and ISO 8601, relative links) are compiled only when first called, as
# compiling was most of what a small feed cost; warnings come from the -w above rather than from the warnings
# module, which alone costs more than a millisecond. Only core modules are
# used, so it runs on any stock perl.

use strict;

my ($kMaxInput, $kExitTooLarge, $input);

# (Before the block below, which needs it while the file is compiled.)
sub TooLarge
{
	my ($what) = @_;
	print STDERR "rss.pl: $what larger than ", $kMaxInput / 1024 / 1024,
		" MiB; stopped there, nothing converted\n";
	exit $kExitTooLarge;
}

BEGIN {
	# What the fetcher stores at the most: a larger response is no news feed,
	# and neither is a body that unpacks to more. The converter stops there,
	# with nothing written, so that the fetcher keeps the service's last good
	# headlines; a few kilobytes of gzip that unpack to gigabytes would cost
	# minutes and all the memory otherwise.
	$kMaxInput = 16 * 1024 * 1024;
	$kExitTooLarge = 3;
	$input = '';
	# (perl -c only checks the file.)
	if (!$^C) {
		binmode STDIN;
		while (length($input) <= $kMaxInput) {
			my $got = sysread(STDIN, $input, 65536, length $input);
			last if !$got;
		}
		TooLarge('the download is') if length($input) > $kMaxInput;
		# Nothing came: no headlines, and nothing more to compile.
		exit 0 if $input eq '';
	}
}

# The modules, from lib beside this file; the shipped file holds them itself.
BEGIN { unshift @INC, ($0 =~ m{\A(.*)/} ? $1 : '.') . '/lib' }    # MODULES

use Newsvane::Converter::Http ();
use Newsvane::Converter::Encoding ();
use Newsvane::Converter::Xml ();
use Newsvane::Converter::Items ();

exit Main();

sub Main
{
	binmode STDOUT;
	my ($headers, $body) = Newsvane::Converter::Http::ReadResponse(\$input, $kMaxInput);
	undef $input;
	TooLarge('the unpacked page is') unless defined $body;
	my $text = Newsvane::Converter::Encoding::DecodeBody($body,
		Newsvane::Converter::Http::HeaderCharset($headers));
	undef $body;
	my $root = Newsvane::Converter::Xml::ParseXml($text);
	undef $text;
	print Newsvane::Converter::Items::Convert($root, $headers);
	return 0;
}
