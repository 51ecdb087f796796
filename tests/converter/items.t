#!/usr/bin/perl -w
# The headline lines of RSS and Atom feeds: which title, link, date and
# source each item gets, and how every field is cleaned and capped.
use strict;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use POSIX qw(strftime);
use Test::More;
use Newsvane::Converter::Items ();
use Newsvane::Converter::Xml ();

local $SIG{__WARN__} = sub { die "warning: @_" };
binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $today = strftime('%Y-%m-%d', localtime);
my $kRdf = 'xmlns:rdf="http://www.w3.org/1999/02/22-rdf-syntax-ns#"';
my $kDc = 'xmlns:dc="http://purl.org/dc/elements/1.1/"';
my $kMedia = 'xmlns:media="http://search.yahoo.com/mrss/"';

sub Rss
{
	my (@items) = @_;
	return
		  '<rss version="2.0"><channel><title>News</title>'
		. join('', @items)
		. '</channel></rss>';
}

sub Item
{
	my ($inner) = @_;
	return "<item>$inner<pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate></item>";
}

my @feeds = (
	# the feed, the headers, the lines expected (without CR LF), why
	[
		Rss(Item('<title>Headline</title><link>http://h.example/1</link>')), {},
		['News~2006-01-02~Headline~http://h.example/1'], 'RSS 2.0'
	],
	[
		qq{<rdf:RDF $kRdf $kDc xmlns="http://purl.org/rss/1.0/">}
			. '<channel rdf:about="http://h.example/"><title>R</title></channel>'
			. '<item rdf:about="http://h.example/a"><title>A</title>'
			. '<dc:date>2004-05-28T23:30:00+09:00</dc:date></item></rdf:RDF>',
		{},
		['R~2004-05-28~A~http://h.example/a'],
		'RSS 1.0: items beside the channel, rdf:about'
	],
	[
		'<feed xmlns="http://www.w3.org/2005/Atom" xml:base="http://h.example/blog/">'
			. '<title type="html">A &amp;amp; B</title><entry>'
			. '<title type="xhtml"><div xmlns="http://www.w3.org/1999/xhtml">X &lt;b&gt; <b>y</b></div></title>'
			. '<link rel="self" href="/self"/><link href="posts/1"/>'
			. '<updated>2010-01-02T00:00:00Z</updated><published>2010-01-01T00:00:00Z</published>'
			. '</entry></feed>',
		{},
		['A & B~2010-01-01~X <b> y~http://h.example/blog/posts/1'],
		'Atom 1.0: text constructs, the alternate link under xml:base, published first'
	],
	[
		'<feed xmlns="http://purl.org/atom/ns#"><title mode="escaped" type="text/html">&lt;i&gt;O&lt;/i&gt;</title>'
			. '<entry><title mode="base64">SMOpbGxv</title>'
			. '<link rel="alternate" type="text/html" href="http://h.example/e"/>'
			. '<issued>2004-07-13</issued></entry></feed>',
		{},
		['O~2004-07-13~Héllo~http://h.example/e'],
		'Atom 0.3: escaped and base64 titles'
	],
	[
		Rss(
			Item(qq{<dc:title $kDc>From Dublin Core</dc:title><link>http://h.example/d</link>}),
			Item(
					  qq{<media:group $kMedia><media:title>From Media</media:title></media:group>}
					. '<link>http://h.example/m</link>'
			),
			Item('<link>http://h.example/none</link>')
		),
		{},
		[
			'News~2006-01-02~From Dublin Core~http://h.example/d',
			'News~2006-01-02~From Media~http://h.example/m'
		],
		'titles of Dublin Core and Media RSS; an item without a title is left out'
	],
	[
		Rss(
			Item('<title>Guid</title><guid>http://h.example/g</guid>'),
			Item('<title>Not a link</title><guid isPermaLink="false">http://h.example/n</guid>'),
			Item(
				'<title>Link first</title><guid>http://h.example/g2</guid><link>http://h.example/l</link>'
			)
		),
		{},
		[
			'News~2006-01-02~Guid~http://h.example/g',
			'News~2006-01-02~Link first~http://h.example/l'
		],
		'a permalink guid, one that is none, and a link before a guid'
	],
	[
		'<rss><channel><title>C</title><link>http://h.example/section/</link>'
			. Item('<title>Relative</title><link>../story?id=1</link>')
			. '</channel></rss>',
		{},
		['C~2006-01-02~Relative~http://h.example/story?id=1'],
		"relative to the feed's own link"
	],
	[
		Rss(Item('<title>Relative</title><link>story</link>')),
		{'content-location' => 'http://h.example/feeds/main'},
		['News~2006-01-02~Relative~http://h.example/feeds/story'],
		'relative to the Content-Location'
	],
	[
		Rss(Item('<title>No base</title><link>story</link>')),
		{}, [], 'a link that stays relative is no link'
	],
	[
		'<rss><channel><link>http://Feeds.example/</link>'
			. Item('<title>T</title><link>http://h.example/1</link>')
			. '</channel></rss>',
		{},
		['feeds.example~2006-01-02~T~http://h.example/1'],
		"no title: the source is the feed's host"
	],
	[
		Rss(Item("<title>A~B\n\tC\x{2028}D</title><link>http://h.example/a b~c</link>")),
		{},
		['News~2006-01-02~A-B C D~http://h.example/a%20b%7Ec'],
		'"~", tabs and line breaks in fields'
	],
	[
		Rss(
			Item(
				'<title>Vector&lt;T&gt; &lt;b&gt;bold&lt;/b&gt;&lt;script&gt;x&lt;/script&gt;</title>'
					. '<link>http://h.example/v</link>'
			)
		),
		{},
		['News~2006-01-02~Vector<T> bold~http://h.example/v'],
		'only real HTML goes from an RSS title'
	],
	[
		Rss('<item><title>Undated</title><link>http://h.example/u</link></item>'),
		{},
		["News~$today~Undated~http://h.example/u"],
		'an item without a date is dated today'
	],
	[
		Rss(
			'<item><title>Bad date</title><link>http://h.example/b</link><pubDate>soon</pubDate>'
				. '<dc:date xmlns:dc="http://purl.org/dc/elements/1.1/">2001-02-03</dc:date></item>'
		),
		{},
		['News~2001-02-03~Bad date~http://h.example/b'],
		'the first date that reads'
	],
	[
		Rss(
			Item(
				'<title>Outer</title><link>http://h.example/o</link>'
					. Item('<title>Inner</title><link>http://h.example/i</link>')
			)
		),
		{},
		['News~2006-01-02~Outer~http://h.example/o'],
		'an item inside an item is no item'
	],
	['<rss><channel><title>T</title></channel></rss>', {}, [], 'a feed without items'],
	['<html><body><p>Not a feed</p></body></html>', {}, [], 'a page that is no feed'],
);
for my $case (@feeds) {
	my ($markup, $headers, $expected, $why) = @$case;
	my @lines =
		Newsvane::Converter::Items::Convert(Newsvane::Converter::Xml::ParseXml($markup), $headers);
	utf8::decode($_) for @lines;
	is_deeply(\@lines, [map { "$_\r\n" } @$expected], $why);
}

# The caps of the fields, whatever the feed sends.
my @caps = (
	# what the item holds, the field, its cap in characters, why
	['<title>' . ('t' x 2000) . '</title><link>http://h.example/</link>', 2, 1000, 'a headline'],
	['<title>t</title><link>http://h.example/' . ('l' x 5000) . '</link>', 3, 4096, 'a link'],
	[
		'<title>t</title><link>http://h.example/' . ('é' x 3000) . '</link>',
		3, 17 + 2039, 'a link of two-byte characters, cut at 4,096 bytes, between characters'
	],
);
for my $case (@caps) {
	my ($inner, $field, $cap, $why) = @$case;
	my ($line) =
		Newsvane::Converter::Items::Convert(Newsvane::Converter::Xml::ParseXml(Rss(Item($inner))),
		{});
	utf8::decode($line);
	my @fields = split /~/, $line =~ s/\r\n\z//r;
	is(length $fields[$field], $cap, $why);
}
my ($line) = Newsvane::Converter::Items::Convert(
	Newsvane::Converter::Xml::ParseXml(
			  '<rss><channel><title>'
			. ('s' x 1000)
			. '</title>'
			. Item('<title>t</title><link>http://h.example/</link>')
			. '</channel></rss>'
	),
	{}
);
is(length((split /~/, $line)[0]), 300, 'a source');
my @lines = Newsvane::Converter::Items::Convert(
	Newsvane::Converter::Xml::ParseXml(
		Rss(
			map { Item('<title>' . ('t' x 900) . "</title><link>http://h.example/$_</link>") }
				1 .. 3000
		)
	),
	{}
);
my $written = 0;
$written += length for @lines;
ok($written <= 2 * 1024 * 1024 && $written > 2 * 1024 * 1024 - 1000, 'a feed writes at most 2 MiB');

done_testing();
