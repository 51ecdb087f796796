#!/usr/bin/perl -w
# The HTTP framing of a stored download: interim responses, the headers that
# count, chunked transfer coding and compressed bodies.
use strict;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use IO::Compress::Gzip qw(gzip $GzipError);
use IO::Compress::Deflate qw(deflate $DeflateError);
use Test::More;
use Newsvane::Converter::Http ();

local $SIG{__WARN__} = sub { die "warning: @_" };

my $kMax = 16 * 1024 * 1024;
my $feed = '<rss><channel><title>T</title></channel></rss>';
gzip(\$feed => \my $gzipped) or die $GzipError;
deflate(\$feed => \my $deflated) or die $DeflateError;

my @responses = (
	# the stored response, the headers expected, the body expected, why
	[
		"HTTP/1.1 200 OK\r\nContent-Type: text/xml; charset=utf-8\r\nServer: x\r\n\r\n$feed",
		{'content-type' => 'text/xml; charset=utf-8'},
		$feed, 'only the headers that count'
	],
	[
		"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 103 Early Hints\r\nLink: </a>\r\n\r\n"
			. "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n$feed",
		{'content-type' => 'text/xml'},
		$feed,
		'interim responses before the final one'
	],
	[
		"HTTP/1.0 200 OK\nContent-Type:text/xml\nContent-Location:  http://h.example/feed  \n\n$feed",
		{'content-type' => 'text/xml', 'content-location' => 'http://h.example/feed'},
		$feed,
		'bare line feeds and values trimmed'
	],
	[
		"HTTP/1.1 200 OK\r\nContent-Encoding: identity\r\nCONTENT-ENCODING: x\r\n\r\n$feed",
		{'content-encoding' => 'identity, x'},
		$feed, 'a repeated header joined'
	],
	[
		"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
			. "5;name=value\r\n<rss>\r\n3\r\n<ch\r\n0\r\nX-Trailer: y\r\n\r\n",
		{'transfer-encoding' => 'chunked'},
		'<rss><ch',
		'chunked, an extension and a trailer'
	],
	[
		"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n8\r\n<rss><ch",
		{'transfer-encoding' => 'chunked'},
		'<rss><ch', 'chunked, cut off inside a chunk'
	],
	[
		"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n$feed",
		{'transfer-encoding' => 'chunked'},
		$feed, 'said to be chunked but not'
	],
	[
		"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n$gzipped",
		{'content-encoding' => 'gzip'},
		$feed, 'gzip'
	],
	[
		"HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n$deflated",
		{'content-encoding' => 'deflate'},
		$feed, 'deflate in its zlib wrapper'
	],
	["HTTP/1.1 200 OK\r\n\r\n$gzipped", {}, $feed, 'gzip sent unasked'],
	[
		"HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n$feed",
		{'content-encoding' => 'gzip'},
		$feed, 'said to be gzip but not'
	],
	[
		"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Encoding: gzip\r\n\r\n"
			. sprintf('%x', length $gzipped)
			. "\r\n$gzipped\r\n0\r\n\r\n",
		{'transfer-encoding' => 'chunked', 'content-encoding' => 'gzip'},
		$feed,
		'gzip in chunks'
	],
	[$feed, {}, $feed, 'a bare feed'],
	["\r\n  HTTP/1.1 200 OK\r\n\r\n$feed", {}, $feed, 'blank lines before the status line'],
);
for my $case (@responses) {
	my ($response, $headers, $body, $why) = @$case;
	my ($gotHeaders, $gotBody) = Newsvane::Converter::Http::ReadResponse(\$response, $kMax);
	is_deeply($gotHeaders, $headers, "$why: headers");
	is($gotBody, $body, "$why: body");
}

# A body that unpacks past the cap is refused, however small it came.
my $flood = '<rss>' . ('x' x (2 * 1024 * 1024));
gzip(\$flood => \my $bomb) or die $GzipError;
my $response = "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\n\r\n$bomb";
my (undef, $body) = Newsvane::Converter::Http::ReadResponse(\$response, 1024 * 1024);
is($body, undef, 'a body that unpacks past the cap');
(undef, $body) = Newsvane::Converter::Http::ReadResponse(\$response, 4 * 1024 * 1024);
is($body, $flood, 'the same body under a higher cap');

my @charsets = (
	['text/xml; charset=ISO-8859-1' => 'ISO-8859-1'],
	['text/xml;charset="windows-1251"' => 'windows-1251'],
	["application/rss+xml; CHARSET = 'utf-8'" => 'utf-8'],
	['text/xml' => undef],
);
for my $case (@charsets) {
	is(Newsvane::Converter::Http::HeaderCharset({'content-type' => $case->[0]}),
		$case->[1], "charset of \"$case->[0]\"");
}
is(Newsvane::Converter::Http::HeaderCharset({}), undef, 'charset without a Content-Type');

done_testing();
