#!/usr/bin/perl
# rss.pl: turns one downloaded news feed into headline lines.
#
# Standard input is the download file exactly as the fetcher stored it: the
# HTTP status line, the header lines, an empty line, then the body as it came
# over the wire (possibly in chunked transfer coding, possibly compressed).
# Standard output gets one UTF-8 line per feed item, ended by CR LF:
#
#     source~date~headline~link
#
# The ticker cuts these lines at "~" and merges runs of "~", so no field may be
# empty or hold a "~": an empty field would shift every later field down.
#
# Reading order: ReadResponse (HTTP framing) -> DecodeBody (bytes to text) ->
# ParseXml (a forgiving tree builder) -> Convert (items to lines).
#
# The feed is hostile input. Everything here runs in time about linear in its
# size: terminators are found with index(), regular expressions are anchored or
# bounded and use possessive quantifiers where a match could fail late, nothing
# from the feed is ever evaluated, external entities are never fetched and
# entities declared in a document type are never expanded.
#
# Only core modules are used, so the converter runs on any stock perl.

use strict;
use warnings;
use feature 'unicode_strings';
no warnings 'portable';

use Encode ();
use POSIX ();
use Pod::Escapes ();

# A response larger than this is not a news feed; the fetcher's own cap is
# lower still. It bounds memory for a file that was put there by hand.
my $kMaxInput = 64 * 1024 * 1024;
my $kMaxDepth = 256;
my $kMaxElements = 300000;
my $kMaxField = 65536;

# Month names by their first three or four letters: English, and the German,
# French, Spanish, Portuguese, Italian and Dutch names that feeds use against
# the rules of RFC 822.
my %kMonths = (
	jan => 1, feb => 2, mar => 3, apr => 4, may => 5, jun => 6,
	jul => 7, aug => 8, sep => 9, oct => 10, nov => 11, dec => 12,
	"m\x{e4}r" => 3, mrz => 3, mai => 5, okt => 10, dez => 12,
	janv => 1, "f\x{e9}v" => 2, fev => 2, avr => 4, juin => 6, juil => 7,
	"ao\x{fb}" => 8, aou => 8, "d\x{e9}c" => 12,
	ene => 1, abr => 4, ago => 8, dic => 12, set => 9, out => 10,
	gen => 1, mag => 5, giu => 6, lug => 7, ott => 10,
	maa => 3, mrt => 3, mei => 5,
);

# Named entities: the five of XML plus every HTML 4 name. Feeds use the HTML
# names all the time although XML does not define them.
my %kEntities = (%Pod::Escapes::Name2character_number,
	amp => 38, lt => 60, gt => 62, quot => 34, apos => 39);

my @kCp1252AsUtf8 = map { Encode::encode('UTF-8', Encode::decode('cp1252', chr $_)) } 0 .. 255;

exit Main();

sub Main
{
	binmode STDIN;
	binmode STDOUT;
	my $raw = ReadAll();
	my ($headers, $body) = ReadResponse($raw);
	my $text = DecodeBody($body, HeaderCharset($headers));
	my $root = ParseXml($text);
	print Encode::encode('UTF-8', $_) for Convert($root);
	return 0;
}

sub ReadAll
{
	my $data = '';
	while (length($data) < $kMaxInput) {
		my $got = sysread(STDIN, $data, 65536, length $data);
		last if !$got;
	}
	return $data;
}

# --- HTTP framing -----------------------------------------------------------

# Splits the stored response into its header lines (a hash of lower-case names)
# and the body with transfer and content coding undone. A file that does not
# begin with a status line is taken as a bare feed.
sub ReadResponse
{
	my ($data) = @_;
	my %headers;
	# Interim 1xx responses may precede the final one.
	while ($data =~ /\A[\r\n\t ]{0,64}HTTP\/[0-9]/) {
		my ($head, $rest);
		if ($data =~ /\r?\n\r?\n/g) {
			my $end = pos($data);
			$head = substr($data, 0, $end);
			$rest = substr($data, $end);
		} else {
			($head, $rest) = ($data, '');
		}
		my @lines = split /\r?\n/, $head;
		my $status = shift(@lines) // '';
		%headers = ();
		for my $line (@lines) {
			next unless $line =~ /\A([^:\s]{1,200})[ \t]*:(.*)\z/s;
			my ($name, $value) = (lc $1, Trim($2));
			$headers{$name} = exists $headers{$name} ? "$headers{$name}, $value" : $value;
		}
		$data = $rest;
		last unless $status =~ /\AHTTP\/\S+[ \t]+1[0-9][0-9]\b/;
	}
	my $body = $data;
	if (($headers{'transfer-encoding'} // '') =~ /chunked/i) {
		$body = Dechunk($body);
	}
	my $coding = $headers{'content-encoding'} // '';
	if ($coding =~ /gzip|deflate/i || substr($body, 0, 2) eq "\x1f\x8b") {
		$body = Inflate($body);
	}
	return (\%headers, $body);
}

# Undoes chunked transfer coding. A download cut off inside a chunk keeps what
# arrived; a body that turns out not to be chunked at all is kept as it is.
sub Dechunk
{
	my ($body) = @_;
	my ($out, $pos, $length, $chunks) = ('', 0, length $body, 0);
	while ($pos < $length) {
		my $eol = index($body, "\n", $pos);
		$eol = $length if $eol < 0;
		my $line = substr($body, $pos, $eol - $pos);
		if ($line !~ /\A[ \t]{0,16}([0-9A-Fa-f]{1,12})[ \t]*(?:;|\r?\z)/) {
			return $chunks ? $out : $body;
		}
		my $size = hex $1;
		last if $size == 0;
		$chunks++;
		$pos = $eol + 1;
		$out .= substr($body, $pos, $size) if $pos < $length;
		$pos += $size;
		if (substr($body, $pos, 2) eq "\r\n") {
			$pos += 2;
		} elsif (substr($body, $pos, 1) eq "\n") {
			$pos += 1;
		}
	}
	return $out;
}

# The fetcher asks for gzip for the services this converter reads, and some
# servers send a compressed body unasked. The output is capped like the input
# so a small bomb cannot fill the memory.
sub Inflate
{
	my ($body) = @_;
	require IO::Uncompress::AnyInflate;
	my $inflater = IO::Uncompress::AnyInflate->new(\$body, Transparent => 1)
		or return $body;
	my $out = '';
	while (length($out) < $kMaxInput) {
		my $got = $inflater->read($out, 65536, length $out);
		last if !$got || $got < 0;
	}
	return length($out) ? $out : $body;
}

sub HeaderCharset
{
	my ($headers) = @_;
	my $type = $headers->{'content-type'} // '';
	return $type =~ /charset[ \t]*=[ \t]*["']?([A-Za-z0-9._:\-]{1,40})/i ? $1 : undef;
}

# --- Character encoding -----------------------------------------------------

# Turns the body into perl text. The choice, in this order:
#  1. A byte-order mark decides: it cannot be there by accident.
#  2. Bytes that form valid UTF-8 with at least one multi-byte sequence are
#     UTF-8, whatever the header or the declaration claim. Text in a legacy
#     8-bit or CJK encoding practically never forms valid UTF-8, while feeds
#     served as UTF-8 under a stale "ISO-8859-1" label are common.
#  3. Otherwise the encoding named in the XML declaration, then the header's
#     charset. The declaration is written by the program that produced these
#     very bytes; the header's charset is often a server-wide default set
#     without looking at the file (text/xml; charset=ISO-8859-1), so when both
#     name a legacy encoding and disagree, the declaration is believed.
#  4. Nothing usable named (or a UTF-8 claim the bytes break): UTF-8 where the
#     bytes allow it, each stray byte read as windows-1252, which is what such
#     files nearly always are.
# ISO-8859-1 and US-ASCII labels are read as windows-1252, as browsers do: the
# bytes 0x80-0x9F in real feeds are its quotes and dashes, not C1 controls.
sub DecodeBody
{
	my ($bytes, $headerCharset) = @_;
	if ($bytes =~ s/\A\xEF\xBB\xBF//) {
		return DecodeUtf8Lenient($bytes);
	}
	for my $bom (["\x00\x00\xFE\xFF", 'UTF-32BE'], ["\xFF\xFE\x00\x00", 'UTF-32LE'],
			["\xFE\xFF", 'UTF-16BE'], ["\xFF\xFE", 'UTF-16LE']) {
		if (substr($bytes, 0, length $bom->[0]) eq $bom->[0]) {
			return Encode::decode($bom->[1], substr($bytes, length $bom->[0]));
		}
	}
	# A UTF-16 document without a mark still shows "<" and "?" between zeros.
	return Encode::decode('UTF-16LE', $bytes) if $bytes =~ /\A<\x00[?!a-zA-Z]\x00/;
	return Encode::decode('UTF-16BE', $bytes) if $bytes =~ /\A\x00<\x00[?!a-zA-Z]/;

	my $text = $bytes;
	my $valid = utf8::decode($text);
	return $text if $valid && $text =~ /[^\x00-\x7F]/;

	my $declared = $bytes =~ /\A[\s\x00]{0,1024}<\?xml[ \t\r\n][^>]{0,300}?encoding[ \t\r\n]*=[ \t\r\n]*["']([A-Za-z0-9._:\-]{1,40})["']/
		? $1 : undef;
	for my $name ($declared, $headerCharset) {
		my $encoding = EncodingFor($name);
		next if !defined $encoding || $encoding eq 'UTF-8';
		return Encode::decode($encoding, $bytes);
	}
	return $valid ? $text : DecodeUtf8Lenient($bytes);
}

# Maps a charset label to an Encode name, or undef when it is unknown or cannot
# describe a document whose declaration was readable as ASCII.
sub EncodingFor
{
	my ($name) = @_;
	return undef unless defined $name;
	$name = lc $name;
	return 'UTF-8' if $name =~ /\Autf-?8\z/;
	return 'cp1252' if $name =~ /\A(?:iso[-_ ]?8859-1|iso8859-1|iso_8859-1(?::1987)?|latin-?1|l1|us-ascii|ascii|ansi_x3\.4-1968|cp819|ibm819|iso-ir-100|windows-1252|x-cp1252|cp1252)\z/;
	# GBK extends GB2312 and is what "GB2312" pages really hold; it also covers
	# the two-byte part of GB18030, which a stock perl cannot decode.
	return 'cp936' if $name =~ /\A(?:gb2312|gb_2312-80|csgb2312|euc-cn|x-euc-cn|gbk|x-gbk|cp936|gb18030|chinese)\z/;
	return 'cp932' if $name =~ /\A(?:shift[-_]?jis|sjis|x-sjis|ms_kanji|windows-31j|cp932)\z/;
	return undef if $name =~ /\A(?:utf-?16|utf-?32|ucs-?2|ucs-?4)/;
	my $encoding = Encode::find_encoding($name);
	return $encoding ? $encoding->name : undef;
}

# UTF-8 where the bytes form it; every other byte is read as windows-1252.
sub DecodeUtf8Lenient
{
	my ($bytes) = @_;
	$bytes =~ s/([\xC2-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2})|([\x80-\xFF])/defined $1 ? $1 : $kCp1252AsUtf8[ord $2]/ge;
	utf8::decode($bytes);
	return $bytes;
}

# --- XML --------------------------------------------------------------------

# Builds a tree of hashes { n => name, a => { attributes }, c => [ children ] }
# whose children are element hashes or decoded text strings. It forgives what
# real feeds get wrong: unclosed and mismatched tags, a bare "&" or "<", HTML
# inside elements, junk before the root. Only the first $kMaxDepth levels nest.
sub ParseXml
{
	my ($text) = @_;
	# Stray control characters are not allowed in XML and are never content.
	$text =~ tr/\x00-\x08\x0B\x0C\x0E-\x1F\x7F\x{FEFF}\x{FFFE}\x{FFFF}//d;
	# The scan works on UTF-8 bytes: character offsets into a long wide string
	# cost a walk from a cached position each, which grows quadratic on markup
	# made of many small pieces. Every byte of the markup itself is ASCII, and
	# the pieces of text are turned back into characters one by one.
	utf8::encode($text);
	my $root = { n => '#document', a => {}, c => [] };
	my @stack = ($root);
	my ($pos, $length, $elements) = (0, length $text, 0);
	my %next;
	my $textStart = 0;
	while ($pos < $length) {
		my $lt = index($text, '<', $pos);
		if ($lt < 0) {
			AddText($stack[-1], DecodeEntities(Characters(substr($text, $textStart))));
			last;
		}
		# A "<" before anything but a name, "/", "!" or "?" is text ("a < b").
		if (substr($text, $lt + 1, 1) !~ /\A[A-Za-z_\/!?]/) {
			$pos = $lt + 1;
			next;
		}
		AddText($stack[-1], DecodeEntities(Characters(substr($text, $textStart, $lt - $textStart))))
			if $lt > $textStart;
		$pos = $textStart = $lt;
		my $head = substr($text, $pos, 9);
		if (substr($head, 0, 4) eq '<!--') {
			$pos = SkipPast($text, '-->', $pos + 4);
		} elsif ($head eq '<![CDATA[') {
			my $end = index($text, ']]>', $pos + 9);
			$end = $length if $end < 0;
			AddText($stack[-1], Characters(substr($text, $pos + 9, $end - $pos - 9)));
			$pos = $end + 3;
		} elsif (substr($head, 0, 2) eq '<?') {
			$pos = SkipPast($text, '?>', $pos + 2);
		} elsif (uc $head eq '<!DOCTYPE') {
			$pos = SkipDoctype($text, $pos, \%next);
		} else {
			my $end = TagEnd($text, $pos, \%next);
			if ($end >= 0 && AddTag(\@stack, substr($text, $pos + 1, $end - $pos - 1), \$elements)) {
				$pos = $end + 1;
			} else {
				$pos++;
				next;
			}
		}
		$textStart = $pos;
	}
	return $root;
}

# Where the tag that begins at $pos ends: the next ">" outside quotes, or -1
# when another "<" comes first, as a "<" is never part of a tag. A failed
# attempt reads no further than the next "<" (or the closing quote of a value
# that began before it), so a document full of stray "<" is still read in
# linear time.
sub TagEnd
{
	my ($text, $pos, $next) = @_;
	return -1 if NextIndex($text, '>', $pos + 1, $next) < 0;
	pos($text) = $pos + 1;
	while ($text =~ /\G[^"'<>]*+(["'<>])/gc) {
		my $char = $1;
		return pos($text) - 1 if $char eq '>';
		return -1 if $char eq '<';
		my $close = index($text, $char, pos($text));
		my $lt = NextIndex($text, '<', pos($text), $next);
		return -1 if $close < 0 || ($lt >= 0 && $lt < $close);
		pos($text) = $close + 1;
	}
	return -1;
}

sub NextIndex
{
	my ($text, $char, $from, $cache) = @_;
	my $at = $cache->{$char};
	if (!defined $at || ($at >= 0 && $at < $from)) {
		$at = index($text, $char, $from);
		$cache->{$char} = $at;
	}
	return $at;
}

# Adds the start or end tag whose text lies between "<" and ">"; false when it
# is not a tag at all. Past $kMaxElements elements the tags are dropped, which
# bounds the memory a hostile document can take.
sub AddTag
{
	my ($stack, $tag, $elements) = @_;
	if ($tag =~ /\A\/([A-Za-z_][-\w.:]*+)[ \t\r\n]*+\z/) {
		CloseElement($stack, Characters($1));
		return 1;
	}
	return 1 if substr($tag, 0, 1) eq '!';
	return 0 unless $tag =~ /\A([A-Za-z_][-\w.:]*+)(?:[ \t\r\n\/]|\z)/;
	my $name = Characters($1);
	my $attributes = substr($tag, length $1);
	my $empty = $attributes =~ s/\/[ \t\r\n]*+\z//;
	return 1 if ++$$elements > $kMaxElements;
	my $element = { n => $name, a => ParseAttributes($attributes), c => [] };
	push @{$stack->[-1]{c}}, $element;
	push @$stack, $element if !$empty && @$stack <= $kMaxDepth;
	return 1;
}

sub Characters
{
	my ($bytes) = @_;
	utf8::decode($bytes);
	return $bytes;
}

sub SkipPast
{
	my ($text, $terminator, $from) = @_;
	my $end = index($text, $terminator, $from);
	return $end < 0 ? length($text) : $end + length $terminator;
}

# A document type declaration may hold an internal subset in brackets, whose
# declarations contain ">" themselves. Its entities are never expanded.
sub SkipDoctype
{
	my ($text, $pos, $next) = @_;
	my $close = NextIndex($text, '>', $pos, $next);
	my $bracket = NextIndex($text, '[', $pos, $next);
	if ($bracket >= 0 && ($close < 0 || $bracket < $close)) {
		my $end = index($text, ']', $bracket);
		$close = $end < 0 ? -1 : index($text, '>', $end);
	}
	return $close < 0 ? length($text) : $close + 1;
}

# Closes the innermost open element of that name and everything opened inside
# it; an end tag that matches nothing open is ignored.
sub CloseElement
{
	my ($stack, $name) = @_;
	for (my $i = $#$stack; $i > 0; $i--) {
		if ($stack->[$i]{n} eq $name) {
			splice @$stack, $i;
			return;
		}
	}
}

sub AddText
{
	my ($element, $text) = @_;
	return if $text eq '';
	my $children = $element->{c};
	if (@$children && !ref $children->[-1]) {
		$children->[-1] .= $text;
	} else {
		push @$children, $text;
	}
}

# Reads the attributes of a start tag from its UTF-8 bytes.
sub ParseAttributes
{
	my ($text) = @_;
	my %attributes;
	pos($text) = 0;
	while (1) {
		$text =~ /\G[\s\/]*+/gc;
		last unless $text =~ /\G([^\s=\/"'>]++)/gc;
		my $name = $1;
		$text =~ /\G\s*+/gc;
		next unless substr($text, pos($text), 1) eq '=';
		pos($text) = pos($text) + 1;
		$text =~ /\G\s*+/gc;
		my $at = pos($text);
		my $quote = substr($text, $at, 1);
		my $value;
		if ($quote eq '"' || $quote eq "'") {
			my $end = index($text, $quote, $at + 1);
			$end = length $text if $end < 0;
			$value = substr($text, $at + 1, $end - $at - 1);
			pos($text) = $end < length $text ? $end + 1 : $end;
		} else {
			$text =~ /\G([^\s>]*+)/gc;
			$value = $1;
		}
		$attributes{Characters($name)} //= DecodeEntities(Characters($value));
	}
	return \%attributes;
}

# Decodes character and entity references; a bare "&" or an unknown name stays
# as written.
sub DecodeEntities
{
	my ($text) = @_;
	return $text if index($text, '&') < 0;
	$text =~ s/&(#[0-9]{1,8}|#[xX][0-9A-Fa-f]{1,8}|[A-Za-z][A-Za-z0-9]{1,31});/EntityText($1)/ge;
	return $text;
}

sub EntityText
{
	my ($reference) = @_;
	my $code;
	if ($reference =~ /\A#[xX](.+)\z/) {
		$code = hex $1;
	} elsif ($reference =~ /\A#(.+)\z/) {
		$code = $1 + 0;
	} else {
		$code = $kEntities{$reference};
		return "&$reference;" unless defined $code;
	}
	# References to 0x80-0x9F mean windows-1252 characters in practice.
	return Encode::decode('cp1252', chr $code) if $code >= 0x80 && $code <= 0x9F;
	return ' ' if $code == 0x09 || $code == 0x0A || $code == 0x0D;
	return '' if $code < 0x20 || $code == 0x7F;
	return "\x{FFFD}" if $code > 0x10FFFF || ($code >= 0xD800 && $code <= 0xDFFF)
		|| $code == 0xFFFE || $code == 0xFFFF;
	return chr $code;
}

sub LocalName
{
	my ($name) = @_;
	return $name =~ /([^:]*)\z/ ? $1 : $name;
}

sub Prefix
{
	my ($name) = @_;
	return $name =~ /\A([^:]*):/ ? lc $1 : '';
}

# The text content of an element and all it contains, in document order.
sub TextOf
{
	my ($element) = @_;
	return '' unless $element;
	my @pending = reverse @{$element->{c}};
	my $text = '';
	while (@pending) {
		my $node = pop @pending;
		if (ref $node) {
			push @pending, reverse @{$node->{c}};
		} else {
			$text .= $node;
		}
	}
	return $text;
}

# Direct children whose local name is one of the names given, in document order.
sub Children
{
	my ($element, @names) = @_;
	my %wanted = map { $_ => 1 } @names;
	return grep { ref $_ && $wanted{LocalName($_->{n})} } @{$element->{c}};
}

# --- Items ------------------------------------------------------------------

sub Convert
{
	my ($root) = @_;
	my ($channel, @items) = FindChannelAndItems($root);
	my $base = FeedLink($channel);
	$base = ResolveUrl(Attribute($channel, 'xml:base'), $base) if defined Attribute($channel, 'xml:base');
	my $source = CleanText(FeedTitle($channel));
	$source = HostOf($base) if $source eq '';
	my $today = POSIX::strftime('%Y-%m-%d', localtime);
	my @lines;
	for my $item (@items) {
		my $title = CleanText(ItemTitle($item));
		my $itemBase = $base;
		my $itemXmlBase = Attribute($item, 'xml:base');
		$itemBase = ResolveUrl($itemXmlBase, $itemBase) if defined $itemXmlBase;
		my $link = ItemLink($item, $itemBase);
		next if $title eq '' || $link eq '';
		my $date = ItemDate($item) // $today;
		my $itemSource = $source ne '' ? $source : HostOf($link);
		$itemSource = 'News' if $itemSource eq '';
		push @lines, "$itemSource~$date~$title~$link\r\n";
	}
	return @lines;
}

sub Attribute
{
	my ($element, $name) = @_;
	return $element ? $element->{a}{$name} : undef;
}

sub IsFeedElement
{
	my ($element, @names) = @_;
	my $prefix = Prefix($element->{n});
	return 0 unless $prefix eq '' || $prefix eq 'atom' || $prefix eq 'rss';
	my $local = LocalName($element->{n});
	return scalar grep { $_ eq $local } @names;
}

# RSS 0.9x and 2.0 keep their items inside <channel>, RSS 1.0 and 0.90 beside
# it under <rdf:RDF>, Atom keeps its entries in <feed>, which is also its
# channel. Items nested inside items (quoted content) are not items.
sub FindChannelAndItems
{
	my ($root) = @_;
	my ($channel, $feed, @items);
	my @pending = ($root);
	while (@pending) {
		my $element = pop @pending;
		if ($element != $root && IsFeedElement($element, 'item', 'entry')) {
			push @items, $element;
			next;
		}
		$channel //= $element if IsFeedElement($element, 'channel');
		$feed //= $element if IsFeedElement($element, 'feed');
		push @pending, reverse grep { ref $_ } @{$element->{c}};
	}
	$channel //= $feed;
	my ($top) = grep { ref $_ } @{$root->{c}};
	$channel //= $top if $top && !IsFeedElement($top, 'item', 'entry');
	return ($channel, @items);
}

sub FeedTitle
{
	my ($channel) = @_;
	return '' unless $channel;
	my ($title) = grep { IsFeedElement($_, 'title') } Children($channel, 'title');
	($title) = Children($channel, 'title') unless $title;
	return TextOf($title);
}

sub FeedLink
{
	my ($channel) = @_;
	return undef unless $channel;
	my $link = LinkOf($channel);
	return $link eq '' ? undef : $link;
}

sub ItemTitle
{
	my ($item) = @_;
	my ($title) = grep { IsFeedElement($_, 'title') } Children($item, 'title');
	($title) = grep { Prefix($_->{n}) eq 'dc' } Children($item, 'title') unless $title;
	return TextOf($title);
}

# Picks the element's link: the text of an RSS <link>; else Atom's <link
# href> with rel="alternate" (a missing rel means alternate), else the first
# Atom link; else a permalink <guid>; else the RSS 1.0 rdf:about address.
sub LinkOf
{
	my ($element) = @_;
	my @links = grep { IsFeedElement($_, 'link') } Children($element, 'link');
	for my $link (grep { Prefix($_->{n}) eq '' } @links) {
		my $text = Trim(TextOf($link));
		return $text if $text ne '';
	}
	my @withHref = grep { defined $_->{a}{href} && Trim($_->{a}{href}) ne '' } @links;
	my ($alternate) = grep { lc($_->{a}{rel} // 'alternate') eq 'alternate' } @withHref;
	$alternate //= $withHref[0];
	return Trim($alternate->{a}{href}) if $alternate;
	for my $guid (Children($element, 'guid')) {
		next if lc($guid->{a}{isPermaLink} // 'true') eq 'false';
		my $text = Trim(TextOf($guid));
		return $text if $text =~ m{\Ahttps?://}i;
	}
	my $about = Trim($element->{a}{'rdf:about'} // '');
	return $about if $about =~ m{\Ahttps?://}i;
	return '';
}

sub ItemLink
{
	my ($item, $base) = @_;
	my $link = LinkOf($item);
	return '' if $link eq '' || length $link > $kMaxField;
	$link =~ tr/\r\n\t//d;
	$link = ResolveUrl($link, $base);
	$link =~ s/ /%20/g;
	$link =~ s/~/%7E/g;
	$link =~ tr/\x00-\x1F\x7F//d;
	return $link;
}

# The first date that reads, in order of preference: RSS pubDate, Dublin Core
# date, Atom 1.0 published and updated, Atom 0.3 issued, created and modified.
sub ItemDate
{
	my ($item) = @_;
	for my $name (qw(pubDate date published updated issued created modified)) {
		for my $element (Children($item, $name)) {
			my $date = ParseDate(TextOf($element));
			return $date if defined $date;
		}
	}
	return undef;
}

# Reads the calendar date of an RFC 822 or ISO 8601 time stamp as written in
# its own offset: the headline is dated the day its source said.
sub ParseDate
{
	my ($text) = @_;
	$text = Trim(substr($text, 0, 256));
	my ($year, $month, $day);
	if ($text =~ /\A([0-9]{4})-([0-9]{1,2})(?:-([0-9]{1,2}))?(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3 // 1);
	} elsif ($text =~ /\A([0-9]{4})([0-9]{2})([0-9]{2})(?:T|\z)/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{4})[\/.]([0-9]{1,2})[\/.]([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})(?![0-9])/) {
		($day, $month, $year) = ($1, $2, $3);
	} elsif ($text =~ /\A(?:\p{L}{2,12}\.?,?[ \t]*)?([0-9]{1,2})(?:st|nd|rd|th)?\.?[ \t\-]+(\p{L}{3,12})\.?,?[ \t\-]+([0-9]{2,4})(?![0-9])/) {
		($day, $month, $year) = ($1, MonthNumber($2), $3);
	} elsif ($text =~ /\A(?:\p{L}{2,12},?[ \t]+)?(\p{L}{3,12})\.?[ \t]+([0-9]{1,2}),?[ \t]+(?:[0-9:]{4,8}[ \t]+(?:[A-Za-z]{1,5}[ \t]+)?)?([0-9]{4})(?![0-9])/) {
		($month, $day, $year) = (MonthNumber($1), $2, $3);
	} else {
		return undef;
	}
	return undef unless defined $month;
	$year += $year < 50 ? 2000 : 1900 if length $year <= 2;
	return undef unless length($year) == 4 && IsDay($year, $month, $day);
	return sprintf('%04d-%02d-%02d', $year, $month, $day);
}

sub MonthNumber
{
	my ($name) = @_;
	$name = lc $name;
	return $kMonths{substr($name, 0, 4)} // $kMonths{substr($name, 0, 3)};
}

sub IsDay
{
	my ($year, $month, $day) = @_;
	return 0 if $month < 1 || $month > 12 || $day < 1;
	my @lengths = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31);
	my $leap = ($year % 4 == 0 && $year % 100 != 0) || $year % 400 == 0;
	my $length = $month == 2 && $leap ? 29 : $lengths[$month - 1];
	return $day <= $length;
}

# --- Text and addresses -----------------------------------------------------

# Makes one line's field of a title: HTML tags go (titles are very often HTML,
# escaped once or twice), entities are decoded, white space of any kind
# becomes single spaces, and "~" (the field separator) becomes "-".
sub CleanText
{
	my ($text) = @_;
	return '' unless defined $text;
	# No headline is this long; the cap keeps the work on a hostile one small.
	$text = substr($text, 0, $kMaxField) if length $text > $kMaxField;
	$text =~ s/<(?:br|p|div|li|tr|td|h[1-6])\b[^<>]{0,2000}>/ /gi;
	$text =~ s/<[\/!?]?[A-Za-z][^<>]{0,2000}>//g;
	$text = DecodeEntities($text);
	$text =~ tr/\x{200B}\x{200C}\x{200D}\x{2060}\x{FEFF}//d;
	# XML white space and every line break become single spaces. A no-break
	# space is the author's choice of character and stays.
	$text =~ s/[\x00-\x20\x7F-\x9F\x{2028}\x{2029}]+/ /g;
	$text =~ tr/~/-/;
	return Trim($text);
}

sub Trim
{
	my ($text) = @_;
	return '' unless defined $text;
	$text =~ s/\A\s+//;
	# Reversed so that the anchored match stays linear on long runs of blanks.
	$text = reverse $text;
	$text =~ s/\A\s+//;
	return scalar reverse $text;
}

sub HostOf
{
	my ($url) = @_;
	return '' unless defined $url;
	return $url =~ m{\A[A-Za-z][A-Za-z0-9+.\-]*://(?:[^/?#@]*@)?([^/?#:~]+)} ? lc $1 : '';
}

# Resolves a reference against a base address in the way of RFC 3986.
sub ResolveUrl
{
	my ($reference, $base) = @_;
	$reference = Trim($reference);
	return $reference if $reference =~ /\A[A-Za-z][A-Za-z0-9+.\-]*:/;
	return $reference unless defined $base
		&& $base =~ m{\A([A-Za-z][A-Za-z0-9+.\-]*:)(//[^/?#]*)?([^?#]*)(\?[^#]*)?};
	my ($scheme, $authority, $path, $query) = ($1, $2 // '', $3, $4 // '');
	return $scheme . $reference if $reference =~ m{\A//};
	return "$scheme$authority$path$query$reference" if $reference =~ /\A#/ || $reference eq '';
	return "$scheme$authority$path$reference" if $reference =~ /\A\?/;
	my ($referencePath, $rest) = $reference =~ m{\A([^?#]*)(.*)\z}s;
	my $merged;
	if ($referencePath =~ m{\A/}) {
		$merged = $referencePath;
	} else {
		(my $directory = $path) =~ s{[^/]*\z}{};
		$directory = '/' if $directory eq '' && $authority ne '';
		$merged = $directory . $referencePath;
	}
	return $scheme . $authority . RemoveDotSegments($merged) . $rest;
}

sub RemoveDotSegments
{
	my ($path) = @_;
	return $path unless $path =~ m{(?:\A|/)\.\.?(?:/|\z)};
	my @out;
	my @segments = split m{/}, $path, -1;
	my $last = $segments[-1];
	for my $segment (@segments) {
		if ($segment eq '..') {
			pop @out if @out > 1;
		} elsif ($segment ne '.') {
			push @out, $segment;
		}
	}
	push @out, '' if $last eq '.' || $last eq '..';
	my $result = join '/', @out;
	$result = "/$result" if $path =~ m{\A/} && $result !~ m{\A/};
	return $result;
}
