#!/usr/bin/perl -w
# Addresses: resolution against a base in the way of RFC 3986, hosts, and
# which addresses count as absolute.
use strict;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use Test::More;
use Newsvane::Converter::Url ();

local $SIG{__WARN__} = sub { die "warning: @_" };

# RFC 3986, section 5.4: every example of 5.4.1 and 5.4.2 against its base.
my $base = 'http://a/b/c/d;p?q';
my @rfcExamples = (
	['g:h' => 'g:h'],
	['g' => 'http://a/b/c/g'],
	['./g' => 'http://a/b/c/g'],
	['g/' => 'http://a/b/c/g/'],
	['/g' => 'http://a/g'],
	['//g' => 'http://g'],
	['?y' => 'http://a/b/c/d;p?y'],
	['g?y' => 'http://a/b/c/g?y'],
	['#s' => 'http://a/b/c/d;p?q#s'],
	['g#s' => 'http://a/b/c/g#s'],
	['g?y#s' => 'http://a/b/c/g?y#s'],
	[';x' => 'http://a/b/c/;x'],
	['g;x' => 'http://a/b/c/g;x'],
	['g;x?y#s' => 'http://a/b/c/g;x?y#s'],
	['' => 'http://a/b/c/d;p?q'],
	['.' => 'http://a/b/c/'],
	['./' => 'http://a/b/c/'],
	['..' => 'http://a/b/'],
	['../' => 'http://a/b/'],
	['../g' => 'http://a/b/g'],
	['../..' => 'http://a/'],
	['../../' => 'http://a/'],
	['../../g' => 'http://a/g'],
	['../../../g' => 'http://a/g'],
	['../../../../g' => 'http://a/g'],
	['/./g' => 'http://a/g'],
	['/../g' => 'http://a/g'],
	['g.' => 'http://a/b/c/g.'],
	['.g' => 'http://a/b/c/.g'],
	['g..' => 'http://a/b/c/g..'],
	['..g' => 'http://a/b/c/..g'],
	['./../g' => 'http://a/b/g'],
	['./g/.' => 'http://a/b/c/g/'],
	['g/./h' => 'http://a/b/c/g/h'],
	['g/../h' => 'http://a/b/c/h'],
	['g;x=1/./y' => 'http://a/b/c/g;x=1/y'],
	['g;x=1/../y' => 'http://a/b/c/y'],
	['g?y/./x' => 'http://a/b/c/g?y/./x'],
	['g?y/../x' => 'http://a/b/c/g?y/../x'],
	['g#s/./x' => 'http://a/b/c/g#s/./x'],
	['g#s/../x' => 'http://a/b/c/g#s/../x'],
	['http:g' => 'http:g'],
);
for my $case (@rfcExamples) {
	my ($reference, $expected) = @$case;
	is(Newsvane::Converter::Url::ResolveUrl($reference, $base),
		$expected, "RFC 3986: \"$reference\"");
}

# What feeds give beyond the examples.
my @feedCases = (
	# reference, base, expected, why
	['item/1', 'http://h.example', 'http://h.example/item/1', 'a base without a path'],
	["  /x  ", 'http://h.example/a/b', 'http://h.example/x', 'blanks around a reference'],
	['x', undef, 'x', 'no base'],
	['x', '/relative/base', 'x', 'a relative base'],
	['x', 'http://h.example/' . ('a' x 4096), 'x', 'a base longer than any link'],
	[
		'HTTPS://Other.example/', 'http://h.example/',
		'HTTPS://Other.example/', 'an absolute reference'
	],
);
for my $case (@feedCases) {
	my ($reference, $base, $expected, $why) = @$case;
	is(Newsvane::Converter::Url::ResolveUrl($reference, $base), $expected, $why);
}

my @hosts = (
	['http://User@Example.COM:8080/path' => 'example.com'],
	['https://h.example' => 'h.example'],
	['http://h.example?q' => 'h.example'],
	['mailto:someone@h.example' => ''],
	['/relative' => ''],
	# "~" separates the fields of a headline line.
	['http://a~b.example/' => 'a'],
);
for my $case (@hosts) {
	is(Newsvane::Converter::Url::HostOf($case->[0]), $case->[1], "host of $case->[0]");
}
is(Newsvane::Converter::Url::HostOf(undef), '', 'host of nothing');

my @absolute = (
	[" http://h.example/ \n" => 'http://h.example/'],
	['feed:https://h.example/' => 'feed:https://h.example/'],
	['//h.example/' => undef],
	['/path' => undef],
	['1http://h.example/' => undef],
	['http://h.example/' . ('a' x 4096) => undef],
);
for my $case (@absolute) {
	is(Newsvane::Converter::Url::AbsoluteUrl($case->[0]),
		$case->[1], "absolute: " . substr($case->[0], 0, 40));
}
is(Newsvane::Converter::Url::AbsoluteUrl(undef), undef, 'absolute: nothing');

my @trims = (["\t a  b \r\n" => 'a  b'], ['   ' => ''], ['x' => 'x'], [undef, '']);
for my $case (@trims) {
	is(Newsvane::Converter::Url::Trim($case->[0]),
		$case->[1], 'trim ' . ($case->[0] // 'undef') =~ s/\s/./gr);
}

done_testing();
