#!/usr/bin/perl -w
# The forgiving XML reader: what it makes of markup as real feeds write it,
# the references it decodes, and the questions asked of its tree.
use strict;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use Test::More;
use Newsvane::Converter::Xml ();

local $SIG{__WARN__} = sub { die "warning: @_" };
binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

# The tree written out: name[attributes](children), texts in quotes.
sub Shape
{
	my ($node) = @_;
	return qq{"$node"} unless ref $node;
	my $attributes = join ',', map { "$_=$node->{a}{$_}" } sort keys %{$node->{a}};
	my $children = join ',', map { Shape($_) } @{$node->{c}};
	return
		  $node->{k}
		. ($attributes ne '' ? "[$attributes]" : '')
		. ($children ne '' ? "($children)" : '');
}

# The shape of a document without the root around it.
sub Parsed
{
	my ($markup) = @_;
	return Shape(Newsvane::Converter::Xml::ParseXml($markup)) =~ s/\A#document\(?//r =~ s/\)\z//r;
}

my @documents = (
	['<a><b>x</b></a>' => 'a(b("x"))', 'well formed'],
	['<a><b>x</a>y' => 'a(b("x")),"y"', 'an unclosed element closed by its parent'],
	['<a>x</b>y</a>' => 'a("xy")', 'an end tag that closes nothing'],
	['<A><TiTlE>x</title></a>' => 'a(title("x"))', 'names in any case'],
	['<a>1 < 2 && 3 <> 4</a>' => 'a("1 < 2 && 3 <> 4")', 'a bare "<" and "&"'],
	['<a><![CDATA[<b>&amp;</b>]]></a>' => 'a("<b>&amp;</b>")', 'CDATA, taken as it is'],
	['<a>x<!-- <b>y</b> -->z</a>' => 'a("xz")', 'a comment'],
	[
		'<!DOCTYPE a [<!ENTITY e "boom"> <!ELEMENT a ANY>]><a>&e;</a>' => 'a("&e;")',
		'an entity of the document type, never expanded'
	],
	['<?xml version="1.0"?>junk<a/>' => '"junk",a', 'junk before the root'],
	['<a><br/><img src="x"/>t</a>' => 'a(br,img[src=x],"t")', 'empty elements'],
	[
		qq{<a b="1" c='2' d=3 B="4" e>} => 'a[b=1,c=2,d=3]',
		'quoted, unquoted, repeated and bare attributes'
	],
	['<a t="&lt;&amp;&#233;&bogus;">' => 'a[t=<&é&bogus;]', 'references in an attribute'],
	['<a x="1 > 2">t</a>' => 'a[x=1 > 2]("t")', 'a ">" inside a quoted value'],
	['<a x="1 <b>t</b>' => '"<a x="1 ",b("t")', 'a quote left open: text up to the next tag'],
	[
		'<e><link rel="x" href="1"><link href="2">t</e>' =>
			'e(link[href=1,rel=x],link[href=2],"t")',
		'a link with an address holds nothing'
	],
	[
		'<e><link rel="x"><link href="2"/></e>' => 'e(link[rel=x],link[href=2])',
		'a link left open ends where the next begins'
	],
	['<i><link>http://h/</link></i>' => 'i(link("http://h/"))', 'the text of an RSS link'],
	[
		'<t><a href=http://h/">x</a>y</t>' => 't(a[href=http://h/"]("x"),"y")',
		'a quote inside an unquoted value opens nothing'
	],
	['<a b="1" "c">x</a>' => 'a[b=1]("x")', 'a quote after no "=" opens nothing'],
	[
		'<f><title><div>x</div></subtitle><entry/></f>' => 'f(title(div("x")),entry)',
		'a text construct closed by the end tag of another'
	],
	['<f><p>x</subtitle>y</p></f>' => 'f(p("xy"))', 'no text construct open: nothing closed'],
	["<a>\x00x\x{FEFF}y\x0B</a>" => 'a("xy")', 'control characters'],
	[
		'<a:b xmlns:a="http://h.example/">t</a:b>' => 'a:b[xmlns:a=http://h.example/]("t")',
		'a prefix'
	],
);
for my $case (@documents) {
	my ($markup, $shape, $why) = @$case;
	is(Parsed($markup), $shape, $why);
}

# Only the first 256 levels nest; deeper elements go beside the last one.
my $root = Newsvane::Converter::Xml::ParseXml(('<d>' x 300) . 'x');
my $depth = 0;
for (my $node = $root; ref $node && @{$node->{c}}; $node = $node->{c}[0]) {
	$depth++;
}
is($depth, 257, 'nesting stops at 256 levels');

my @entities = (
	['plain' => 'plain'],
	['&amp;&lt;&gt;&quot;&apos;' => q{&<>"'}],
	['&AMP;&LT;' => '&<'],
	['&nbsp;&mdash;&eacute;&hellip;&Omega;&omega;&sigmaf;&euro;' => "\x{A0}—é…Ωως€"],
	['&unknown; & &amp' => '&unknown; & &amp'],
	['&#9786;&#x263A;&#X263a;' => '☺☺☺'],
	['&#0;&#x1F;a&#9;b' => 'a b'],
	['&#x110000;&#xD800;&#xFFFE;' => "\x{FFFD}\x{FFFD}\x{FFFD}"],
	['&#147;x&#148;' => '“x”'],
	['&#226;&#128;&#166;' => '…'],
	['&#226;&#8364;&#166;' => '…'],
	['&#195;&#169;&#65;' => 'éA'],
	['&#195;&#65;' => 'ÃA'],
	# The same mistake escaped as HTML writes the bytes by their names.
	['&acirc;&#128;&brvbar;' => '…'],
	['&acirc;&euro;&trade;' => '’'],
	['Caf&Atilde;&copy;' => 'Café'],
	['&eacute;&eacute;&amp;&bogus;&#233;' => 'éé&&bogus;é'],
	['&Atilde;&bogus;&copy;' => 'Ã&bogus;©'],
	[('&amp;' x 200) => '&' x 200],
	['&#65;&amp;&#66;&lt;' => 'A&B<'],
	['&#226;&#128;&#166;&amp;&acirc;&#128;&brvbar;&quot;' => '…&…"'],
);
for my $case (@entities) {
	is(Newsvane::Converter::Xml::DecodeEntities($case->[0]),
		$case->[1], "references in \"$case->[0]\"");
}

my $article = Newsvane::Converter::Xml::ParseXml(
	'<t>One<p>Two</p><script>x()</script><style>p{}</style><b>Three</b><li>Four</li></t>');
is(
	Newsvane::Converter::Xml::TextOf($article->{c}[0]),
	'One Two Three Four ',
	'text without scripts and styles, blocks kept apart'
);
is(Newsvane::Converter::Xml::TextOf(undef), '', 'text of nothing');

my $feed = Newsvane::Converter::Xml::ParseXml('<rss><channel><item/><x:item xmlns:x="y"/>'
		. '<title>a</title><item><item/></item></channel></rss>');
my ($channel) = Newsvane::Converter::Xml::Children($feed->{c}[0], 'channel');
is(scalar(() = Newsvane::Converter::Xml::Children($channel, 'item')),
	3, 'children: direct ones only, of any prefix');
is(scalar(() = grep { Newsvane::Converter::Xml::IsFeedElement($_, 'item') } @{$channel->{c}}),
	2, 'feed elements: not those of another namespace');

# What a prefix stands for is the document's own: each document starts anew.
my @namespaces = (
	['<r xmlns:p="http://purl.org/dc/elements/1.1/"/>', 'p', 'dc'],
	['<r xmlns:p="http://www.w3.org/2005/Atom"/>', 'p', 'feed'],
	['<r xmlns:p="http://search.yahoo.com/mrss/"/>', 'p', 'media'],
	['<r xmlns:p="https://purl.org/rss/1.0/"/>', 'p', 'feed'],
	['<r xmlns:dc="http://h.example/"/>', 'dc', 'other'],
	['<r/>', 'p', 'other'],
	['<r/>', 'dc', 'dc'],
	['<r/>', 'dcterms', 'dc'],
	['<r/>', 'atom', 'feed'],
	['<r/>', 'media', 'media'],
	['<r/>', '', 'feed'],
);
for my $case (@namespaces) {
	my ($markup, $prefix, $kind) = @$case;
	Newsvane::Converter::Xml::ParseXml($markup);
	is(Newsvane::Converter::Xml::NamespaceKind($prefix), $kind, "prefix \"$prefix\" in $markup");
}

done_testing();
