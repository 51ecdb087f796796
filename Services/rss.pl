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
# The ticker cuts these lines at "~" and merges runs of "~", so no field may be
# empty or hold a "~": an empty field would shift every later field down. No
# field holds a CR, an LF, a tab or any other control character either, from
# whatever source it came: Line() is the one place where lines are made, and it
# cleans and caps every field (a huge channel title repeated on every line
# must not make a huge headline file).
#
# Reading order: ReadResponse (HTTP framing) -> DecodeBody (bytes to text) ->
# ParseXml (a forgiving tree builder) -> Convert (items to lines).
#
# The feed is hostile input. Everything here runs in time linear in its size:
# terminators are found with index(), regular expressions are anchored or
# bounded and use possessive quantifiers where a match could fail late, an end
# tag that closes nothing costs one look-up, work repeated for every item (the
# base address, the source) is bounded by the caps of the fields, nothing from
# the feed is ever evaluated, external entities are never fetched and entities
# declared in a document type are never expanded.
#
# The converter runs once per service in every cycle, so its start-up counts:
# what only some feeds need (Encode for the legacy encodings, the inflater, the
# base64 decoder, the tables of entities, encoding labels and month names) is
# loaded or built when a feed needs it; warnings come from the -w above rather
# than from the warnings module, which alone costs more than a millisecond;
# and the input is read before the rest of this file is compiled, so that an
# empty download costs no more than perl's own start. Only core modules are
# used, so it runs on any stock perl, and it is one file, longer than a script
# usually is, because a converter is installed as a single file beside its
# services.
#
# Strings hold characters only where they must: the markup is scanned as UTF-8
# bytes, with ASCII classes. A character made from a number (a reference, a
# table) is made with pack "U" so that it always has character semantics.

use strict;

our ($kMaxInput, $kExitTooLarge, $gInput);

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
	$gInput = '';
	# (perl -c only checks the file.)
	if (!$^C) {
		binmode STDIN;
		while (length($gInput) <= $kMaxInput) {
			my $got = sysread(STDIN, $gInput, 65536, length $gInput);
			last if !$got;
		}
		TooLarge('the download is') if length($gInput) > $kMaxInput;
		# Nothing came: no headlines, and nothing more to compile.
		exit 0 if $gInput eq '';
	}
}

my $kMaxDepth = 256;
my $kMaxElements = 300000;
# The most text taken from one element; every field is far shorter.
my $kMaxText = 65536;
# The caps of the fields, in characters.
my $kMaxSource = 300;
my $kMaxHeadline = 1000;
my $kMaxLink = 4096;
# The most one feed writes: the ticker refuses a headline file far larger, and
# one hostile feed must not make it refuse the headlines of every service.
# No real feed comes near it (a line is a few hundred bytes).
my $kMaxOutput = 2 * 1024 * 1024;

my %kHeaders = map { $_ => 1 } qw(content-type content-encoding transfer-encoding content-location);

# Element names of HTML. In a title whose markup is unknown (RSS), only these
# are taken for tags, so that "Vector<T>" or "<<<Tutorial>>>" stay text.
my %kHtmlTags = map { $_ => 1 } qw(a abbr acronym address applet area article aside audio b
	base basefont bdi bdo big blink blockquote body br button canvas caption center cite code
	col colgroup data datalist dd del details dfn dialog dir div dl dt em embed fieldset
	figcaption figure font footer form frame frameset h1 h2 h3 h4 h5 h6 head header hgroup hr
	html i iframe img input ins isindex kbd keygen label legend li link listing main map mark
	marquee math menu meta meter nav nobr noembed noframes noscript object ol optgroup option
	output p param picture plaintext pre progress q rb rp rt rtc ruby s samp script section
	select small source span strike strong style sub summary sup svg table tbody td template
	textarea tfoot th thead time title tr track tt u ul var video wbr xmp);

# Elements that break a line of text: their text is kept apart from its
# neighbours ("<p>One</p><p>Two</p>" reads "One Two").
my %kBlockTags = map { $_ => 1 } qw(address article aside blockquote br dd div dl dt figcaption
	figure footer form h1 h2 h3 h4 h5 h6 header hr li main nav ol p pre section table tbody td
	tfoot th thead tr ul);

my $kNoAttributes = {};

my %kXmlEntities = (amp => 38, lt => 60, gt => 62, quot => 34, apos => 39);

# The encodings that are not a superset of ASCII: a document in one of them
# can be all ASCII bytes and still need decoding.
my %kSevenBit = map { $_ => 1 } qw(utf-7 hz iso-2022-jp iso-2022-jp-1 iso-2022-kr);
my %kEbcdic = map { $_ => 1 } qw(cp37 cp500 cp875 cp1026 cp1047 posix-bc);

# Namespace prefixes of the document (lower case) and what each stands for.
my %gNamespaces;
my %gKinds;

exit Main();

sub Main
{
	binmode STDOUT;
	my ($headers, $body) = ReadResponse(\$gInput);
	undef $gInput;
	my $text = DecodeBody($body, HeaderCharset($headers));
	undef $body;
	my $root = ParseXml($text);
	undef $text;
	print Convert($root, $headers);
	return 0;
}

# --- HTTP framing -----------------------------------------------------------

# Splits the stored response into the header lines that matter here (a hash
# of lower-case names) and the body with transfer and content coding undone.
# A file that does not begin with a status line is taken as a bare feed.
sub ReadResponse
{
	my ($data) = @_;
	my %headers;
	my $at = 0;
	# Interim 1xx responses may precede the final one. The data is read in
	# place: a copy of the rest after every one would grow quadratic.
	while (1) {
		pos($$data) = $at;
		last unless $$data =~ /\G[\r\n\t ]{0,64}(?=HTTP\/[0-9])/gc;
		my $start = pos($$data);
		my $end = $$data =~ /\G.*?\n\r?\n/gcs ? pos($$data) : length $$data;
		my @lines = split /\r?\n/, substr($$data, $start, $end - $start);
		my $status = shift(@lines) // '';
		%headers = ();
		for my $line (@lines) {
			next unless $line =~ /\A([A-Za-z0-9\-]{1,64})[ \t]*:(.*)\z/s;
			my ($name, $value) = (lc $1, $2);
			next unless $kHeaders{$name};
			$value = Trim($value);
			if (exists $headers{$name}) {
				$headers{$name} .= ", $value";
			} else {
				$headers{$name} = $value;
			}
		}
		$at = $end;
		last unless $status =~ /\AHTTP\/\S+[ \t]+1[0-9][0-9](?![0-9])/;
	}
	my $body = substr($$data, $at);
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
		if ($line !~ /\A[ \t]{0,16}([0-9A-Fa-f]{1,8})[ \t]*(?:;|\r?\z)/) {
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
# servers send a compressed body unasked. The unpacked body is capped like the
# input: unpacking stops as soon as it passes the cap, which fails the
# conversion, so a small bomb costs neither the memory nor the minutes.
sub Inflate
{
	my ($body) = @_;
	require IO::Uncompress::AnyInflate;
	my $inflater = IO::Uncompress::AnyInflate->new(\$body, Transparent => 1)
		or return $body;
	my $out = '';
	while (1) {
		my $got = $inflater->read($out, 65536, length $out);
		last if !$got || $got < 0;
		TooLarge('the unpacked page is') if length($out) > $kMaxInput;
	}
	return length($out) ? $out : $body;
}

sub HeaderCharset
{
	my ($headers) = @_;
	my $type = $headers->{'content-type'} // '';
	return $type =~ /charset[ \t]*=[ \t]*["']?([A-Za-z0-9._:\-+]{1,40})/i ? $1 : undef;
}

# --- Character encoding -----------------------------------------------------

# Turns the body into perl text. The choice, in this order:
#  1. A byte-order mark decides: it cannot be there by accident. So do the
#     zero bytes of UTF-16 and UTF-32 and the EBCDIC bytes of "<?xml".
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
# ISO-8859-1 and US-ASCII labels are read as windows-1252, as browsers do, and
# so are the characters U+0080-U+009F in any text: in real feeds they are the
# quotes and dashes of windows-1252, not C1 controls.
sub DecodeBody
{
	my ($bytes, $headerCharset) = @_;
	return DecodeUtf8(substr($bytes, 3)) if substr($bytes, 0, 3) eq "\xEF\xBB\xBF";
	for my $bom (["\x00\x00\xFE\xFF", 'UTF-32BE'], ["\xFF\xFE\x00\x00", 'UTF-32LE'],
			["\xFE\xFF", 'UTF-16BE'], ["\xFF\xFE", 'UTF-16LE']) {
		if (substr($bytes, 0, length $bom->[0]) eq $bom->[0]) {
			return RepairC1(Decode($bom->[1], substr($bytes, length $bom->[0])));
		}
	}
	# A document without a mark still shows "<" between zeros.
	return RepairC1(Decode('UTF-32LE', $bytes)) if $bytes =~ /\A<\x00\x00\x00/;
	return RepairC1(Decode('UTF-32BE', $bytes)) if $bytes =~ /\A\x00\x00\x00</;
	return RepairC1(Decode('UTF-16LE', $bytes)) if $bytes =~ /\A<\x00[?!a-zA-Z]\x00/;
	return RepairC1(Decode('UTF-16BE', $bytes)) if $bytes =~ /\A\x00<\x00[?!a-zA-Z]/;
	# "<?xml" or "<" and three lower-case letters, in EBCDIC.
	return DecodeEbcdic($bytes)
		if $bytes =~ /\A[\x40\x05\x15\x25\x0D]{0,64}\x4C(?:\x6F\xA7\x94\x93|[\x81-\x89\x91-\x99\xA2-\xA9]{3})/;

	my $text = $bytes;
	my $valid = utf8::decode($text);
	return Utf8Text($text, $bytes) if $valid && utf8::is_utf8($text);

	my $declared = $bytes =~ /\A[\s\x00]{0,1024}<\?xml[ \t\r\n][^>]{0,300}?encoding[ \t\r\n]*=[ \t\r\n]*["']([A-Za-z0-9._:\-+]{1,40})["']/
		? $1 : undef;
	for my $label ($declared, $headerCharset) {
		my $encoding = EncodingFor($label);
		# A label read in ASCII cannot be true of a document in EBCDIC.
		next if !defined $encoding || $encoding eq 'utf-8' || $kEbcdic{$encoding};
		return $text if $valid && !$kSevenBit{$encoding};
		return DecodeAs($encoding, $bytes);
	}
	return $valid ? $text : RepairC1(DecodeUtf8Lenient($bytes));
}

sub Decode
{
	my ($encoding, $bytes) = @_;
	require Encode;
	return Encode::decode($encoding, $bytes);
}

sub DecodeUtf8
{
	my ($bytes) = @_;
	my $text = $bytes;
	return utf8::decode($text) ? Utf8Text($text, $bytes) : RepairC1(DecodeUtf8Lenient($bytes));
}

# The text that perl's decoder made of the bytes, with the numbers that are no
# characters replaced and C1 controls repaired. A pass over a long wide string
# is slow, so the bytes are asked first whether either is needed.
sub Utf8Text
{
	my ($text, $bytes) = @_;
	$text = WithoutNonCharacters($text) if $bytes =~ /[\xED\xF4-\xFF]/;
	$text = RepairC1($text) if $bytes =~ /\xC2[\x80-\x9F]/;
	return $text;
}

# perl's own decoder takes surrogates and numbers past U+10FFFF, which are no
# characters and cannot be written as UTF-8.
sub WithoutNonCharacters
{
	my ($text) = @_;
	$text =~ s/[^\x{0}-\x{D7FF}\x{E000}-\x{FFFD}\x{10000}-\x{10FFFF}]/\x{FFFD}/g;
	return $text;
}

sub DecodeAs
{
	my ($encoding, $bytes) = @_;
	return Cp1252($bytes) if $encoding eq 'cp1252';
	if ($encoding eq 'x-user-defined') {
		$bytes =~ s/([\x80-\xFF])/chr(0xF700 + ord $1)/ge;
		return $bytes;
	}
	return RepairC1(Decode($encoding, $bytes));
}

sub Cp1252
{
	my ($text) = @_;
	utf8::upgrade($text);
	return RepairC1($text);
}

# The characters U+0080-U+009F as the windows-1252 characters of the same
# bytes; the five bytes it leaves undefined stay controls (and go as such).
sub RepairC1
{
	my ($text) = @_;
	$text =~ tr/\x{80}-\x{9F}/\x{20AC}\x{81}\x{201A}\x{192}\x{201E}\x{2026}\x{2020}\x{2021}\x{2C6}\x{2030}\x{160}\x{2039}\x{152}\x{8D}\x{17D}\x{8F}\x{90}\x{2018}\x{2019}\x{201C}\x{201D}\x{2022}\x{2013}\x{2014}\x{2DC}\x{2122}\x{161}\x{203A}\x{153}\x{9D}\x{17E}\x{178}/;
	return $text;
}

# The byte of windows-1252 that stands for a character, for the characters
# that it puts at 0x80-0x9F.
my %gCp1252Bytes;
sub Cp1252Byte
{
	my ($code) = @_;
	if (!%gCp1252Bytes) {
		my $high = RepairC1(join '', map { chr } 0x80 .. 0x9F);
		$gCp1252Bytes{ord substr($high, $_, 1)} = 0x80 + $_ for 0 .. 31;
	}
	return $gCp1252Bytes{$code};
}

# EBCDIC documents say which code page they use in their declaration, which
# reads the same in all of them; cp037 is the usual one.
sub DecodeEbcdic
{
	my ($bytes) = @_;
	my $encoding = 'cp37';
	my $head = Decode($encoding, substr($bytes, 0, 1024));
	if ($head =~ /<\?xml\s[^>]{0,300}?encoding\s*=\s*["']([A-Za-z0-9._:\-]{1,40})["']/) {
		my $declared = EncodingFor($1);
		$encoding = $declared if defined $declared && $kEbcdic{$declared};
	}
	my $text = Decode($encoding, $bytes);
	# EBCDIC ends its lines with NL, which the code pages map to U+0085.
	$text =~ tr/\x{85}/\n/;
	return RepairC1($text);
}

# Maps a charset label to the name of a decoder: windows-1252 for the labels
# browsers read as it, a name that Encode knows, or undef when the label is
# unknown or names an encoding that no ASCII-readable label can be true of.
sub EncodingFor
{
	my ($label) = @_;
	return undef unless defined $label;
	$label = lc Trim($label);
	my $name = EncodingLabels()->{$label};
	if (!defined $name) {
		require Encode;
		my $encoding = Encode::find_encoding($label);
		return undef unless $encoding;
		$name = lc $encoding->name;
		$name = 'utf-8' if $name =~ /\Autf-?8/;
		$name = 'cp1252' if $name eq 'ascii' || $name eq 'iso-8859-1';
		$name = '' if $name =~ /\A(?:utf-?(?:16|32)|ucs-?[24])/;
	}
	return $name eq '' ? undef : $name;
}

# Every label of the WHATWG Encoding Standard, and the IANA aliases of the
# encodings that Encode decodes but does not know under those names. The first
# word of a line is the decoder, "-" where none applies (UTF-16 and UTF-32 are
# found by their bytes; "replacement" covers encodings that are never decoded).
my $gLabels;
sub EncodingLabels
{
	return $gLabels if $gLabels;
	my $table = <<'END';
utf-8 unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 csutf8
cp866 866 cp866 csibm866 ibm866
iso-8859-2 csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2
iso-8859-3 csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3
iso-8859-4 csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4
iso-8859-5 csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988
iso-8859-6 arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987
iso-8859-7 csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 iso_8859-7:1987 sun_eu_greek
iso-8859-8 csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical
iso-8859-10 csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6
iso-8859-13 iso-8859-13 iso8859-13 iso885913 csiso885913
iso-8859-14 iso-8859-14 iso8859-14 iso885914 iso-ir-199 iso_8859-14 iso_8859-14:1998 iso-celtic latin8 l8 csiso885914
iso-8859-15 csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9 latin-9 latin9 csiso885915
iso-8859-16 iso-8859-16 iso-ir-226 iso_8859-16 iso_8859-16:2001 latin10 l10 csiso885916
koi8-r cskoi8r koi koi8 koi8-r koi8_r
koi8-u koi8-ru koi8-u cskoi8u
macroman csmacintosh mac macintosh x-mac-roman macroman
cp874 dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874 cstis620 cp874
cp1250 cp1250 windows-1250 x-cp1250 cswindows1250
cp1251 cp1251 windows-1251 x-cp1251 cswindows1251
cp1252 ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 iso_8859-1 iso_8859-1:1987 l1 latin1 latin-1 us-ascii windows-1252 x-cp1252 cswindows1252 iso-ir-6 ansi_x3.4-1986 iso_646.irv:1991 iso646-us us ibm367 cp367 csascii
cp1253 cp1253 windows-1253 x-cp1253 cswindows1253
cp1254 cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 windows-1254 x-cp1254 cswindows1254
cp1255 cp1255 windows-1255 x-cp1255 cswindows1255
cp1256 cp1256 windows-1256 x-cp1256 cswindows1256
cp1257 cp1257 windows-1257 x-cp1257 cswindows1257
cp1258 cp1258 windows-1258 x-cp1258 cswindows1258
maccyrillic x-mac-cyrillic maccyrillic
macukrainian x-mac-ukrainian macukrainian
cp936 chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk gb18030 cp936 ms936 windows-936 csgbk euc-cn x-euc-cn
big5-hkscs big5 big5-hkscs cn-big5 csbig5 x-x-big5
euc-jp cseucpkdfmtjapanese euc-jp x-euc-jp extended_unix_code_packed_format_for_japanese
iso-2022-jp csiso2022jp iso-2022-jp
iso-2022-jp-1 iso-2022-jp-1
cp932 csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j cswindows31j x-sjis cp932
cp949 cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 windows-949 cp949
iso-2022-kr csiso2022kr iso-2022-kr
hz hz-gb-2312
- iso-2022-cn iso-2022-cn-ext replacement
- unicodefffe utf-16be csunicode iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le csutf16 csutf16be csutf16le utf-32 utf-32le utf-32be csutf32 ucs-4 iso-10646-ucs-4 csucs4
x-user-defined x-user-defined
utf-7 utf-7 csutf7 unicode-1-1-utf-7 csunicode11utf7
cp437 437 cp437 ibm437 cspc8codepage437
cp737 737 cp737 ibm737
cp775 775 cp775 ibm775 cspc775baltic
cp850 850 cp850 ibm850 cspc850multilingual
cp852 852 cp852 ibm852 cspcp852
cp855 855 cp855 ibm855 csibm855
cp857 857 cp857 ibm857 csibm857
cp858 858 cp858 ibm00858 ccsid00858 cp00858 pc-multilingual-850+euro csibm00858
cp860 860 cp860 ibm860 csibm860
cp861 861 cp861 ibm861 cp-is csibm861
cp862 862 cp862 ibm862 cspc862latinhebrew
cp863 863 cp863 ibm863 csibm863
cp864 864 cp864 ibm864 csibm864
cp865 865 cp865 ibm865 csibm865
cp869 869 cp869 ibm869 cp-gr csibm869
cp37 037 cp037 cp37 ibm037 ibm-037 ibm37 ebcdic-cp-us ebcdic-cp-ca ebcdic-cp-wt ebcdic-cp-nl csibm037
cp500 500 cp500 ibm500 ibm-500 ebcdic-cp-be ebcdic-cp-ch csibm500
cp875 875 cp875 ibm875 ibm-875
cp1026 1026 cp1026 ibm1026 ibm-1026 csibm1026
cp1047 1047 cp1047 ibm1047 ibm-1047 csibm1047
posix-bc posix-bc
maccentraleurroman maccentraleurope maccentraleurroman x-mac-ce x-mac-centraleurroman macce
maccroatian maccroatian x-mac-croatian
macgreek macgreek x-mac-greek
macicelandic macicelandic x-mac-icelandic
macromanian macromanian macrumanian x-mac-romanian
macturkish macturkish x-mac-turkish
machebrew machebrew x-mac-hebrew
macarabic macarabic x-mac-arabic
macthai macthai x-mac-thai
macjapanese macjapanese x-mac-japanese
macchinesetrad macchinesetrad x-mac-chinesetrad x-mac-trad-chinese
macchinesesimp macchinesesimp x-mac-chinesesimp x-mac-simp-chinese
mackorean mackorean x-mac-korean
hp-roman8 hp-roman8 roman8 r8 cshproman8
viscii viscii csviscii
END
	$gLabels = {};
	for my $line (split /\n/, $table) {
		my ($name, @labels) = split ' ', $line;
		$name = '' if $name eq '-';
		$gLabels->{$_} = $name for @labels;
	}
	return $gLabels;
}

# UTF-8 where the bytes form it; every other byte is read as windows-1252.
sub DecodeUtf8Lenient
{
	my ($bytes) = @_;
	$bytes =~ s/([\xC2-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2})|([\x80-\xFF])/defined $1 ? $1 : Cp1252AsUtf8($2)/ge;
	utf8::decode($bytes);
	return $bytes;
}

sub Cp1252AsUtf8
{
	my ($byte) = @_;
	my $character = RepairC1(chr ord $byte);
	utf8::encode($character);
	return $character;
}

# --- XML --------------------------------------------------------------------

# Builds a tree of hashes { k => the name in lower case, p => its prefix, l =>
# its local name (both in lower case), a => { attributes by lower-case name },
# c => [ children ] } whose children are element hashes or decoded text
# strings. Names match without regard to case (<TiTlE>), and the parser
# forgives the rest of what real feeds get wrong: unclosed and mismatched
# tags, a bare "&" or "<", HTML inside elements, junk before the root. Only
# the first $kMaxDepth levels nest.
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
	my $root = { k => '#document', p => '', l => '#document', a => {}, c => [] };
	my @stack = ($root);
	# How many elements of each name are open: an end tag that matches none
	# is dropped at once instead of searching the whole stack.
	my %open;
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
		my $second = substr($text, $lt + 1, 1);
		if ($second !~ /\A[A-Za-z_\/!?\x80-\xFF]/) {
			$pos = $lt + 1;
			next;
		}
		AddText($stack[-1], DecodeEntities(Characters(substr($text, $textStart, $lt - $textStart))))
			if $lt > $textStart;
		$pos = $textStart = $lt;
		my $after = $second eq '!' || $second eq '?' ? SkipDeclaration($text, $pos, $stack[-1], \%next) : -1;
		if ($after >= 0) {
			$pos = $after;
		} else {
			my $end = TagEnd($text, $pos, \%next);
			if ($end >= 0 && AddTag(\@stack, \%open, substr($text, $pos + 1, $end - $pos - 1), \$elements)) {
				$pos = $end + 1;
			} else {
				$pos++;
				next;
			}
		}
		$textStart = $pos;
		# Past the cap no element is added: what is left of the document
		# could only add text to the elements still open, and scanning it
		# would cost seconds on a flood of tags.
		last if $elements > $kMaxElements;
	}
	return $root;
}

# Where a comment, CDATA section, processing instruction or document type
# declaration that begins at $pos ends (the text of a CDATA section goes to
# $element), or -1 when it is none of those.
sub SkipDeclaration
{
	my ($text, $pos, $element, $next) = @_;
	my $head = substr($text, $pos, 9);
	return SkipPast($text, '-->', $pos + 4) if substr($head, 0, 4) eq '<!--';
	if ($head eq '<![CDATA[') {
		my $end = index($text, ']]>', $pos + 9);
		$end = length $text if $end < 0;
		AddText($element, Characters(substr($text, $pos + 9, $end - $pos - 9)));
		return $end + 3;
	}
	return SkipPast($text, '?>', $pos + 2) if substr($head, 0, 2) eq '<?';
	return SkipDoctype($text, $pos, $next) if uc $head eq '<!DOCTYPE';
	return -1;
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
# is not a tag at all. Past $kMaxElements elements the tags are dropped (and
# ParseXml reads no further), which bounds the memory and time a hostile
# document can take.
sub AddTag
{
	my ($stack, $open, $tag, $elements) = @_;
	if ($tag =~ /\A\/([A-Za-z_\x80-\xFF][-\w.:\x80-\xFF]*+)[ \t\r\n]*+\z/) {
		CloseElement($stack, $open, lc Characters($1));
		return 1;
	}
	return 1 if substr($tag, 0, 1) eq '!';
	return 0 unless $tag =~ /\A([A-Za-z_\x80-\xFF][-\w.:\x80-\xFF]*+)(?:[ \t\r\n\/]|\z)/;
	my $name = Characters($1);
	my $attributes = substr($tag, length $1);
	my $empty = $attributes =~ s/\/[ \t\r\n]*+\z//;
	return 1 if ++$$elements > $kMaxElements;
	# Most tags have no attributes; they share one empty set, never written.
	my $element = NewElement($name, $attributes =~ /[^ \t\r\n]/ ? ParseAttributes($attributes) : $kNoAttributes);
	push @{$stack->[-1]{c}}, $element;
	if (!$empty && @$stack <= $kMaxDepth) {
		push @$stack, $element;
		$open->{$element->{k}}++;
	}
	return 1;
}

sub NewElement
{
	my ($name, $attributes) = @_;
	my $key = lc $name;
	my $colon = index($key, ':');
	return { k => $key, p => '', l => $key, a => $attributes, c => [] } if $colon < 0;
	return {
		k => $key,
		p => $colon < 0 ? '' : substr($key, 0, $colon),
		l => substr($key, rindex($key, ':') + 1),
		a => $attributes,
		c => [],
	};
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
	my ($stack, $open, $key) = @_;
	return unless $open->{$key};
	while (@$stack > 1) {
		my $element = pop @$stack;
		$open->{$element->{k}}--;
		return if $element->{k} eq $key;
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

# Reads the attributes of a start tag from its UTF-8 bytes. Namespace
# declarations are noted for the whole document: feeds declare them once.
sub ParseAttributes
{
	my ($text) = @_;
	my %attributes;
	pos($text) = 0;
	while (1) {
		$text =~ /\G[\s\/]*+/gc;
		last unless $text =~ /\G([^\s=\/"'>]++)/gc;
		my $name = lc Characters($1);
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
			# An empty value at the end cannot match where the empty match of
			# the blanks before it ended.
			$value = $text =~ /\G([^\s>]++)/gc ? $1 : '';
		}
		next if exists $attributes{$name};
		$attributes{$name} = DecodeEntities(Characters($value));
		$gNamespaces{substr($name, 6)} //= $attributes{$name} if substr($name, 0, 6) eq 'xmlns:';
	}
	return \%attributes;
}

# Decodes character and entity references; a bare "&" or an unknown name stays
# as written. Runs of numeric references are taken together, as they may be
# the bytes of one UTF-8 character each written as a reference of its own.
sub DecodeEntities
{
	my ($text) = @_;
	return $text if index($text, '&') < 0;
	# A loop rather than one s///ge: a substitution keeps the temporaries of
	# every replacement until it ends, some 80 bytes for each reference, which
	# made a title of millions of "&amp;" cost gigabytes.
	# The text between references is taken by the match itself: offsets into
	# a string of wide characters would each cost a walk along it.
	my $out = '';
	pos($text) = 0;
	while ($text =~ /\G([^&]*+)(?:((?:&#(?:[0-9]{1,8}|[xX][0-9A-Fa-f]{1,8});)++)|&([A-Za-z][A-Za-z0-9]{1,31});|(&))/gc) {
		$out .= $1;
		$out .= defined $2 ? NumericReferences($2) : defined $3 ? NamedEntity($3) : $4;
	}
	return $out . substr($text, pos($text) // 0);
}

# A run of numeric references whose numbers are the bytes of UTF-8 characters
# ("&#226;&#128;&#166;", encoded twice on the way) stands for those characters;
# the numbers of windows-1252 characters count as their bytes, as text read
# as windows-1252 on the way gives them ("&#226;&#8364;&#166;").
sub NumericReferences
{
	my ($run) = @_;
	my @codes = map { /\A[xX](.+)\z/ ? hex $1 : $_ + 0 } $run =~ /&#([^;]+);/g;
	return EntityText($codes[0]) if @codes == 1;
	my @bytes = map { $_ <= 0xFF ? $_ : Cp1252Byte($_) // -1 } @codes;
	my $out = '';
	for (my $i = 0; $i < @codes; $i++) {
		my $length = Utf8Length(\@bytes, $i);
		if ($length > 1) {
			my $sequence = pack 'C*', @bytes[$i .. $i + $length - 1];
			utf8::decode($sequence);
			$out .= $sequence;
			$i += $length - 1;
		} else {
			$out .= EntityText($codes[$i]);
		}
	}
	return $out;
}

# The length of the well-formed UTF-8 sequence of two or more bytes that
# begins at $at, or 0.
sub Utf8Length
{
	my ($bytes, $at) = @_;
	my $lead = $bytes->[$at];
	my ($length, $low, $high) = $lead >= 0xC2 && $lead <= 0xDF ? (2, 0x80, 0xBF)
		: $lead == 0xE0 ? (3, 0xA0, 0xBF)
		: $lead == 0xED ? (3, 0x80, 0x9F)
		: $lead >= 0xE1 && $lead <= 0xEF ? (3, 0x80, 0xBF)
		: $lead == 0xF0 ? (4, 0x90, 0xBF)
		: $lead >= 0xF1 && $lead <= 0xF3 ? (4, 0x80, 0xBF)
		: $lead == 0xF4 ? (4, 0x80, 0x8F)
		: (0, 0, 0);
	return 0 if $length == 0 || $at + $length > @$bytes;
	for my $k (1 .. $length - 1) {
		my $byte = $bytes->[$at + $k];
		return 0 if $byte < ($k == 1 ? $low : 0x80) || $byte > ($k == 1 ? $high : 0xBF);
	}
	return $length;
}

sub EntityText
{
	my ($code) = @_;
	# References to 0x80-0x9F mean windows-1252 characters in practice.
	return RepairC1(chr $code) if $code >= 0x80 && $code <= 0x9F;
	return ' ' if $code == 0x09 || $code == 0x0A || $code == 0x0D;
	return '' if $code < 0x20 || $code == 0x7F;
	return "\x{FFFD}" if $code > 0x10FFFF || ($code >= 0xD800 && $code <= 0xDFFF)
		|| $code == 0xFFFE || $code == 0xFFFF;
	return pack 'U', $code;
}

# The five names of XML and every name of HTML 4: feeds use the HTML names all
# the time although XML does not define them.
sub NamedEntity
{
	my ($name) = @_;
	my $code = $kXmlEntities{$name} // HtmlEntities()->{$name};
	# &AMP; and its kin are HTML too.
	$code //= $kXmlEntities{lc $name} if length $name <= 4;
	return defined $code ? pack('U', $code) : "&$name;";
}

my $gHtmlEntities;
sub HtmlEntities
{
	return $gHtmlEntities if $gHtmlEntities;
	my %entities;
	my $code = 160;
	$entities{$_} = $code++ for qw(nbsp iexcl cent pound curren yen brvbar sect uml copy ordf
		laquo not shy reg macr deg plusmn sup2 sup3 acute micro para middot cedil sup1 ordm
		raquo frac14 frac12 frac34 iquest Agrave Aacute Acirc Atilde Auml Aring AElig Ccedil
		Egrave Eacute Ecirc Euml Igrave Iacute Icirc Iuml ETH Ntilde Ograve Oacute Ocirc Otilde
		Ouml times Oslash Ugrave Uacute Ucirc Uuml Yacute THORN szlig agrave aacute acirc atilde
		auml aring aelig ccedil egrave eacute ecirc euml igrave iacute icirc iuml eth ntilde
		ograve oacute ocirc otilde ouml divide oslash ugrave uacute ucirc uuml yacute thorn yuml);
	$code = 913;
	for my $name (qw(Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi
			Omicron Pi Rho - Sigma Tau Upsilon Phi Chi Psi Omega)) {
		$entities{$name} = $code if $name ne '-';
		$entities{lcfirst $name} = $code + 32 if $name ne '-';
		$code++;
	}
	my @pairs = qw(sigmaf 962 thetasym 977 upsih 978 piv 982 fnof 402 OElig 338 oelig 339
		Scaron 352 scaron 353 Yuml 376 circ 710 tilde 732 ensp 8194 emsp 8195 thinsp 8201
		zwnj 8204 zwj 8205 lrm 8206 rlm 8207 ndash 8211 mdash 8212 lsquo 8216 rsquo 8217
		sbquo 8218 ldquo 8220 rdquo 8221 bdquo 8222 dagger 8224 Dagger 8225 bull 8226
		hellip 8230 permil 8240 prime 8242 Prime 8243 lsaquo 8249 rsaquo 8250 oline 8254
		frasl 8260 euro 8364 image 8465 weierp 8472 real 8476 trade 8482 alefsym 8501
		larr 8592 uarr 8593 rarr 8594 darr 8595 harr 8596 crarr 8629 lArr 8656 uArr 8657
		rArr 8658 dArr 8659 hArr 8660 forall 8704 part 8706 exist 8707 empty 8709 nabla 8711
		isin 8712 notin 8713 ni 8715 prod 8719 sum 8721 minus 8722 lowast 8727 radic 8730
		prop 8733 infin 8734 ang 8736 and 8743 or 8744 cap 8745 cup 8746 int 8747 there4 8756
		sim 8764 cong 8773 asymp 8776 ne 8800 equiv 8801 le 8804 ge 8805 sub 8834 sup 8835
		nsub 8836 sube 8838 supe 8839 oplus 8853 otimes 8855 perp 8869 sdot 8901 lceil 8968
		rceil 8969 lfloor 8970 rfloor 8971 lang 9001 rang 9002 loz 9674 spades 9824
		clubs 9827 hearts 9829 diams 9830);
	while (@pairs) {
		my ($name, $value) = splice @pairs, 0, 2;
		$entities{$name} = $value;
	}
	return $gHtmlEntities = \%entities;
}

# The text content of an element and all it contains, in document order, up
# to $kMaxText characters. Scripts and style sheets are no text; the elements
# that break lines keep their text apart.
sub TextOf
{
	my ($element) = @_;
	return '' unless $element;
	my @pending = reverse @{$element->{c}};
	my $text = '';
	while (@pending && length($text) < $kMaxText) {
		my $node = pop @pending;
		if (!ref $node) {
			$text .= $node;
			next;
		}
		next if $node->{l} eq 'script' || $node->{l} eq 'style';
		if ($kBlockTags{$node->{l}}) {
			$text .= ' ';
			push @pending, ' ';
		}
		push @pending, reverse @{$node->{c}};
	}
	return $text;
}

# Direct children whose local name is one of the names given (in lower case),
# in document order.
sub Children
{
	my ($element, @names) = @_;
	return () unless $element;
	my %wanted = map { $_ => 1 } @names;
	return grep { ref $_ && $wanted{$_->{l}} } @{$element->{c}};
}

# What a namespace prefix stands for: "feed" for RSS and Atom (and no prefix),
# "dc" for Dublin Core, "media" for Media RSS, "other" for the rest. A prefix
# that the document does not declare is taken by its usual meaning.
sub NamespaceKind
{
	my ($prefix) = @_;
	return 'feed' if $prefix eq '';
	return $gKinds{$prefix} //= KindOfNamespace($prefix, lc($gNamespaces{$prefix} // ''));
}

sub KindOfNamespace
{
	my ($prefix, $uri) = @_;
	if ($uri eq '') {
		return 'feed' if $prefix eq 'atom' || $prefix eq 'rss';
		return 'dc' if $prefix eq 'dc' || $prefix eq 'dcterms';
		return 'media' if $prefix eq 'media';
		return 'other';
	}
	$uri =~ s{\A\s*(?:https?://)?}{};
	return 'feed' if $uri =~ m{\A(?:www\.w3\.org/2005/atom|purl\.org/atom/ns#|purl\.org/rss/|purl\.org/net/rss1\.1|(?:my|channel)\.netscape\.com/rdf/simple/|backend\.userland\.com/rss|blogs\.law\.harvard\.edu/tech/rss)};
	return 'dc' if $uri =~ m{\Apurl\.org/dc/};
	return 'media' if $uri =~ m{\Asearch\.yahoo\.com/mrss};
	return 'other';
}

# True for an element of RSS or Atom, with one of the local names given if any.
sub IsFeedElement
{
	my ($element, @names) = @_;
	return 0 unless NamespaceKind($element->{p}) eq 'feed';
	return 1 unless @names;
	my $local = $element->{l};
	return scalar grep { $_ eq $local } @names;
}

# --- Items ------------------------------------------------------------------

# The headline lines of the feed, as UTF-8 bytes.
sub Convert
{
	my ($root, $headers) = @_;
	my ($channel, $channelBases, $items) = FindChannelAndItems($root);
	return () unless @$items;
	# A relative link is resolved against, in this order: the xml:base of the
	# item and of what holds it, the feed's own link, its "self" link (each
	# when it is absolute, or made absolute by an xml:base around it), the
	# address the server named. A link that stays relative is no link.
	my $location = AbsoluteUrl($headers->{'content-location'});
	my ($feedLink, $selfLink) = FeedLinks($channel, BaseOf($channelBases, undef, {}));
	my $fallback = $feedLink // $selfLink // $location;
	my $source = Field(TitleOf($channel), $kMaxSource);
	$source = HostOf($fallback) if $source eq '';
	my $today = Today();
	my %bases;
	my ($written, @lines) = (0);
	for my $entry (@$items) {
		my ($item, $bases) = @$entry;
		my $title = TitleOf($item);
		next if $title eq '';
		my $link = ItemLink($item, BaseOf($bases, $fallback, \%bases));
		next if $link eq '';
		my $date = ItemDate($item) // $today;
		my $line = Line($source ne '' ? $source : HostOf($link), $date, $title, $link);
		next unless defined $line;
		utf8::encode($line);
		last if $written + length $line > $kMaxOutput;
		$written += length $line;
		push @lines, $line;
	}
	return @lines;
}

# Makes one headline line; undef when a field would be empty.
sub Line
{
	my ($source, $date, $title, $link) = @_;
	$source = Field($source, $kMaxSource);
	$source = 'News' if $source eq '';
	$title = Field($title, $kMaxHeadline);
	$link = LinkField($link);
	return undef if $title eq '' || $link eq '' || $date !~ /\A[0-9]{4}-[0-9]{2}-[0-9]{2}\z/;
	return "$source~$date~$title~$link\r\n";
}

# A text field: every control character and line break becomes a space, runs
# of spaces one, "~" (the field separator) becomes "-", and the text is cut
# to $max characters.
sub Field
{
	my ($text, $max) = @_;
	return '' unless defined $text;
	$text = substr($text, 0, $kMaxText) if length $text > $kMaxText;
	$text =~ s/[\x00-\x20\x7F-\x9F\x{2028}\x{2029}]+/ /g;
	$text = WithoutNonCharacters($text);
	$text =~ tr/~/-/;
	$text = Trim($text);
	$text = Trim(substr($text, 0, $max)) if length $text > $max;
	return $text;
}

# The link field: tabs and line breaks inside an address are dropped (a long
# address is often wrapped), and what a URL cannot hold literally is
# percent-encoded; "~" is, too, as the field separator. A link is cut to
# $kMaxLink characters and, as its characters may be long in UTF-8, to as
# many bytes, so that no line comes near the longest one the ticker reads.
sub LinkField
{
	my ($link) = @_;
	return '' unless defined $link;
	$link =~ tr/\t\r\n//d;
	$link = Trim($link);
	$link = WithoutNonCharacters($link);
	$link =~ s/([\x00-\x20\x7F-\x9F\x{2028}\x{2029}~])/PercentEncoded($1)/ge;
	my $cut = length $link > $kMaxLink;
	$link = substr($link, 0, $kMaxLink) if $cut;
	my $bytes = $link;
	utf8::encode($bytes);
	if (length $bytes > $kMaxLink) {
		$bytes = substr($bytes, 0, $kMaxLink);
		# The cut may leave the first bytes of a character at the end.
		$bytes =~ s/(?:[\xC0-\xDF]|[\xE0-\xEF][\x80-\xBF]?|[\xF0-\xF7][\x80-\xBF]{0,2})\z//;
		utf8::decode($bytes);
		($link, $cut) = ($bytes, 1);
	}
	# Or the first of an escape.
	$link =~ s/%[0-9A-Fa-f]?\z// if $cut;
	return $link;
}

sub PercentEncoded
{
	my ($character) = @_;
	utf8::encode($character);
	return join '', map { sprintf '%%%02X', ord } split //, $character;
}

sub Today
{
	my @now = localtime;
	return sprintf('%04d-%02d-%02d', $now[5] + 1900, $now[4] + 1, $now[3]);
}

# RSS 0.9x and 2.0 keep their items inside <channel>, RSS 1.0 and 0.90 beside
# it under <rdf:RDF>, Atom keeps its entries in <feed>, which is also its
# channel. Items nested inside items (quoted content) are not items. Each
# element comes with the chain of elements around it that carry an xml:base,
# innermost first ([element, outer chain]).
sub FindChannelAndItems
{
	my ($root) = @_;
	my ($channel, $feed, @items);
	my @pending = ([$root, undef]);
	while (@pending) {
		my ($element, $outer) = @{pop @pending};
		my $bases = defined $element->{a}{'xml:base'} ? [$element, $outer] : $outer;
		if ($element != $root && IsFeedElement($element, 'item', 'entry')) {
			push @items, [$element, $bases];
			next;
		}
		$channel //= [$element, $bases] if IsFeedElement($element, 'channel');
		$feed //= [$element, $bases] if IsFeedElement($element, 'feed');
		push @pending, map { [$_, $bases] } reverse grep { ref $_ } @{$element->{c}};
	}
	$channel //= $feed;
	my ($top) = grep { ref $_ } @{$root->{c}};
	if (!$channel && $top && !IsFeedElement($top, 'item', 'entry')) {
		$channel = [$top, defined $top->{a}{'xml:base'} ? [$top, undef] : undef];
	}
	return ($channel ? @$channel : (undef, undef), \@items);
}

# The base address that a chain of xml:base attributes gives over $base. The
# addresses found are kept in %$known by element, so that each attribute is
# resolved once however many items it holds.
sub BaseOf
{
	my ($chain, $base, $known) = @_;
	my @open;
	while ($chain && !exists $known->{$chain->[0]}) {
		push @open, $chain->[0];
		$chain = $chain->[1];
	}
	$base = $known->{$chain->[0]} if $chain;
	for my $element (reverse @open) {
		$base = $known->{$element} = ResolveUrl($element->{a}{'xml:base'}, $base);
	}
	return $base;
}

sub AbsoluteUrl
{
	my ($url) = @_;
	return undef unless defined $url;
	$url = Trim($url);
	return IsAbsolute($url) && length $url <= $kMaxLink ? $url : undef;
}

sub IsAbsolute
{
	my ($url) = @_;
	return defined $url && $url =~ /\A[A-Za-z][A-Za-z0-9+.\-]*:/;
}

# The feed's own link and its "self" link, each when it is absolute.
sub FeedLinks
{
	my ($channel, $base) = @_;
	return (undef, undef) unless $channel;
	my ($link, $element) = LinkOf($channel, 0);
	$link =~ tr/\t\r\n//d;
	my $feedLink = $link eq '' ? undef : AbsoluteUrl(ResolveUrl($link, LinkBase($element, $base)));
	my ($self) = grep { IsFeedElement($_) && Rel($_) eq 'self' && Trim($_->{a}{href} // '') ne '' }
		Children($channel, 'link');
	my $selfHref = $self ? $self->{a}{href} =~ tr/\t\r\n//dr : '';
	my $selfLink = $self ? AbsoluteUrl(ResolveUrl($selfHref, LinkBase($self, $base))) : undef;
	return ($feedLink, $selfLink);
}

sub LinkBase
{
	my ($element, $base) = @_;
	my $own = $element ? $element->{a}{'xml:base'} : undef;
	return defined $own ? ResolveUrl($own, $base) : $base;
}

# The title of an item or a channel: its own title, else its Dublin Core
# title, else its Media RSS title (also inside media:group or media:content).
sub TitleOf
{
	my ($element) = @_;
	return '' unless $element;
	my @titles = Children($element, 'title');
	my $atom = $element->{l} eq 'entry' || $element->{l} eq 'feed';
	for my $title (grep { IsFeedElement($_) } @titles) {
		my $text = ConstructText($title, $atom ? 'text' : 'rss');
		return $text if $text ne '';
	}
	for my $title (grep { NamespaceKind($_->{p}) eq 'dc' } @titles) {
		my $text = ConstructText($title, 'rss');
		return $text if $text ne '';
	}
	my @holders = ($element);
	my @groups = grep { NamespaceKind($_->{p}) eq 'media' } Children($element, 'group', 'content');
	push @holders, @groups, grep { NamespaceKind($_->{p}) eq 'media' } map { Children($_, 'content') } @groups;
	for my $holder (@holders) {
		for my $title (grep { NamespaceKind($_->{p}) eq 'media' } Children($holder, 'title')) {
			my $text = ConstructText($title, 'text');
			return $text if $text ne '';
		}
	}
	return '';
}

# The text of a title, read the way its markup says (the kind $default when it
# says nothing):
#   text   plain text (Atom 1.0 type="text", Media RSS type="plain");
#   html   escaped HTML (type="html" or "text/html"): markup goes, entities
#          are decoded once more;
#   xhtml  an element tree (type="xhtml", Atom 0.3 mode="xml"): its text, in
#          which escaped markup stays text;
#   rss    text that may hold escaped HTML (RSS, Dublin Core): only real
#          HTML tags go.
# Atom 0.3 mode="base64" holds the text in base64.
sub ConstructText
{
	my ($element, $default) = @_;
	my $type = lc Trim($element->{a}{type} // '');
	my $mode = lc Trim($element->{a}{mode} // '');
	my $kind = $type eq '' ? $default
		: $type =~ /xhtml|xml/ ? 'xhtml'
		: $type =~ /html/ ? 'html'
		: 'text';
	$kind = 'xhtml' if $mode eq 'xml';
	# Escaped content is HTML only when its type says so: the type of Atom
	# 0.3 is text/plain unless given.
	$kind = $type =~ /html|xml/ ? 'html' : 'text' if $mode eq 'escaped';
	my $text = TextOf($element);
	if ($mode eq 'base64') {
		$text = DecodeUtf8Lenient(DecodeBase64($text));
		$kind = 'html' if $kind eq 'xhtml';
	}
	return CleanHtml($text, 1) if $kind eq 'html';
	return CleanHtml($text, 0) if $kind eq 'rss';
	return CleanText($text);
}

sub DecodeBase64
{
	my ($text) = @_;
	$text =~ tr{A-Za-z0-9+/=}{}cd;
	require MIME::Base64;
	return MIME::Base64::decode_base64($text);
}

# Text out of HTML: scripts, style sheets and comments go with their content,
# then the tags (every tag, or only those of HTML), then the entities are
# decoded and the white space collapsed.
sub CleanHtml
{
	my ($text, $anyTag) = @_;
	$text = substr($text, 0, $kMaxText) if length $text > $kMaxText;
	$text = WithoutHiddenParts($text);
	$text =~ s{(<(/?)([A-Za-z][A-Za-z0-9]*+)(?=[\s/>])(?:[^<>"']++|"[^"<]*+"|'[^'<]*+')*+>)}{
		my $name = lc $3;
		$anyTag || $kHtmlTags{$name} ? ($kBlockTags{$name} ? ' ' : '') : $1
	}ge;
	return CleanText(DecodeEntities($text));
}

# Removes <script> and <style> elements with their content and comments; one
# left open runs to the end. One pass from left to right: whatever opens first
# decides, as in HTML.
sub WithoutHiddenParts
{
	my ($text) = @_;
	return $text if index($text, '<') < 0;
	# Only ASCII letters fold, so the offsets stay those of $text.
	(my $lower = $text) =~ tr/A-Z/a-z/;
	my ($out, $from) = ('', 0);
	while ($lower =~ /<(?:!--|(script|style)(?![a-z0-9_\-]))/g) {
		my $start = $-[0];
		my $end;
		if (defined $1) {
			my $close = index($lower, "</$1", pos($lower));
			$end = $close < 0 ? -1 : index($lower, '>', $close);
		} else {
			$end = index($lower, '-->', pos($lower));
			$end += 2 if $end >= 0;
		}
		$out .= substr($text, $from, $start - $from);
		if ($end < 0) {
			$from = length $text;
			last;
		}
		$from = $end + 1;
		pos($lower) = $from;
	}
	return $out . substr($text, $from);
}

# Plain text: invisible format characters go, white space of any kind and
# control characters become single spaces. A no-break space is the author's
# choice of character and stays.
sub CleanText
{
	my ($text) = @_;
	return '' unless defined $text;
	$text = substr($text, 0, $kMaxText) if length $text > $kMaxText;
	$text =~ tr/\x{200B}\x{200C}\x{200D}\x{2060}\x{FEFF}//d;
	$text =~ s/[\x00-\x20\x7F-\x9F\x{2028}\x{2029}]+/ /g;
	return Trim($text);
}

sub Rel
{
	my ($link) = @_;
	my $rel = lc Trim($link->{a}{rel} // '');
	# A relation may be written as a full address of the registry.
	$rel =~ s{\A.*/}{};
	return $rel eq '' ? 'alternate' : $rel;
}

# Picks the link of an item or channel and the element it came from. For an
# Atom entry or feed the href of an alternate link (a missing rel means
# alternate; one of an HTML type first) wins over everything; for RSS the text
# of <link> does. Then any other href (for a channel, not its "self"), then a
# permalink <guid>, then the RSS 1.0 rdf:about address.
sub LinkOf
{
	my ($element, $item) = @_;
	my $atom = $element->{l} eq 'entry' || $element->{l} eq 'feed';
	my @links = grep { IsFeedElement($_) } Children($element, 'link');
	my @withHref = grep { Trim($_->{a}{href} // '') ne '' } @links;
	my @alternates = grep { Rel($_) eq 'alternate' } @withHref;
	my ($html) = grep { ($_->{a}{type} // '') =~ /html/i } @alternates;
	my $alternate = $html // $alternates[0];
	return (Trim($alternate->{a}{href}), $alternate) if $atom && $alternate;
	for my $link (grep { !defined $_->{a}{href} } @links) {
		my $text = Trim(TextOf($link));
		return ($text, $link) if $text ne '';
	}
	return (Trim($alternate->{a}{href}), $alternate) if $alternate;
	my ($other) = grep { Rel($_) ne 'self' } @withHref;
	($other) = @withHref if !$other && $item;
	return (Trim($other->{a}{href}), $other) if $other;
	for my $guid (grep { IsFeedElement($_) } Children($element, 'guid')) {
		next if lc($guid->{a}{ispermalink} // 'true') eq 'false';
		my $text = Trim(TextOf($guid));
		return ($text, $guid) if $text =~ m{\Ahttps?://}i;
	}
	my $about = Trim($element->{a}{'rdf:about'} // '');
	return ($about, undef) if $about =~ m{\Ahttps?://}i;
	return ('', undef);
}

sub ItemLink
{
	my ($item, $base) = @_;
	my ($link, $element) = LinkOf($item, 1);
	return '' if $link eq '' || length $link > $kMaxText;
	$link =~ tr/\t\r\n//d;
	$link = ResolveUrl($link, LinkBase($element, $base));
	return IsAbsolute($link) ? $link : '';
}

# The first date that reads, in order of preference: the dates an item was
# published (RSS pubDate, Atom published, Atom 0.3 issued, Dublin Core date,
# created) before the dates it was updated.
sub ItemDate
{
	my ($item) = @_;
	my @order = qw(pubdate published issued date created updated modified);
	my %rank = map { $order[$_] => $_ } 0 .. $#order;
	my @dates = sort { $rank{$a->{l}} <=> $rank{$b->{l}} } Children($item, @order);
	for my $element (@dates) {
		my $date = ParseDate(TextOf($element));
		return $date if defined $date;
	}
	return undef;
}

# Reads the calendar date of a time stamp as written in its own offset: the
# headline is dated the day its source said. Besides RFC 822 (with or without
# a weekday, with a zone name or a numeric offset, the offset also before the
# year) and ISO 8601 (calendar, ordinal, year and month, year alone, two-digit
# years), the forms feeds really use: 2012/07/15, 15.07.2012, July 15th 2012,
# 2004-július-13, 2004년 5월 28일 and 2004年5月28日, month names in many
# languages and any case.
sub ParseDate
{
	my ($text) = @_;
	$text = Trim(substr($text, 0, 256));
	my $weekday = qr/(?:\p{L}{2,12}\.?,?[ \t]*)?/;
	my ($year, $month, $day);
	if ($text =~ /\A([0-9]{4})-([0-9]{1,2})-([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{4})-?([0-9]{3})(?![0-9])/) {
		($year, $month, $day) = OrdinalDate($1, $2);
	} elsif ($text =~ /\A([0-9]{4})-([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, 1);
	} elsif ($text =~ /\A([0-9]{4})([0-9]{2})([0-9]{2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{4})\z/) {
		($year, $month, $day) = ($1, 1, 1);
	} elsif ($text =~ /\A([0-9]{2})-([0-9]{2})-([0-9]{2})(?![0-9])/
			|| $text =~ /\A([0-9]{2})([0-9]{2})([0-9]{2})(?:[Tt]|\z)/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{2})-?([0-9]{3})(?:[Tt]|\z)/) {
		($year, $month, $day) = OrdinalDate($1, $2);
	} elsif ($text =~ /\A-{1,3}[0-9]/) {
		($year, $month, $day) = TruncatedDate($text);
	} elsif ($text =~ /\A([0-9]{2})\z/) {
		($year, $month, $day) = ("${1}00", 1, 1);
	} elsif ($text =~ /\A$weekday([0-9]{4})[\/.]([0-9]{1,2})[\/.]([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{4})[ \t]*[\x{5E74}\x{B144}][ \t]*([0-9]{1,2})[ \t]*[\x{6708}\x{C6D4}][ \t]*([0-9]{1,2})/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{4})\.?[ \t]*-?[ \t]*(\p{L}{3,12})\.?[ \t]*-?[ \t]*([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, MonthNumber($2), $3);
	} elsif ($text =~ /\A$weekday([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})(?![0-9])/) {
		($day, $month, $year) = ($1, $2, $3);
	} elsif ($text =~ /\A$weekday([0-9]{1,2})(?:st|nd|rd|th)?\.?[ \t\-]+(\p{L}{3,12})\.?,?[ \t\-]+([0-9]{2,4})(?![0-9])/) {
		($day, $month, $year) = ($1, MonthNumber($2), $3);
	} elsif ($text =~ /\A$weekday(\p{L}{3,12})\.?[ \t\-]+([0-9]{1,2})(?:st|nd|rd|th)?,?[ \t]+(?:[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?[ \t]+(?:(?:[A-Za-z]{1,5}|[+\-][0-9]{2}:?[0-9]{2})[ \t]+)?)?([0-9]{4})(?![0-9])/) {
		($month, $day, $year) = (MonthNumber($1), $2, $3);
	} else {
		return undef;
	}
	return undef unless defined $month && defined $day;
	$year += $year < 50 ? 2000 : 1900 if length $year <= 2;
	return undef unless length($year) == 4 && IsDay($year, $month, $day);
	return sprintf('%04d-%02d-%02d', $year, $month, $day);
}

# The truncated forms of ISO 8601, which leave out the century or more:
# -YY-MM, -YY, -DDD, --MM-DD, --MM and ---DD. What is left out is this year's.
sub TruncatedDate
{
	my ($text) = @_;
	my @now = localtime;
	my ($year, $month) = ($now[5] + 1900, $now[4] + 1);
	return ($1, $2, 1) if $text =~ /\A-([0-9]{2})-?([0-9]{2})(?![0-9])/;
	return OrdinalDate($year, $1) if $text =~ /\A-([0-9]{3})(?![0-9])/;
	return ($1, 1, 1) if $text =~ /\A-([0-9]{2})(?![0-9])/;
	return ($year, $1, $2) if $text =~ /\A--([0-9]{2})-?([0-9]{2})(?![0-9])/;
	return ($year, $1, 1) if $text =~ /\A--([0-9]{2})(?![0-9])/;
	return ($year, $month, $1) if $text =~ /\A---([0-9]{2})(?![0-9])/;
	return ($year, undef, undef);
}

# The month and day of the day of the year (2003-335 is 2003-12-01).
sub OrdinalDate
{
	my ($year, $ordinal) = @_;
	$ordinal += 0;
	for my $month (1 .. 12) {
		my $length = MonthLength($year, $month);
		return ($year, $month, $ordinal) if $ordinal >= 1 && $ordinal <= $length;
		$ordinal -= $length;
	}
	return ($year, undef, undef);
}

sub MonthLength
{
	my ($year, $month) = @_;
	my @lengths = (31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31);
	my $leap = ($year % 4 == 0 && $year % 100 != 0) || $year % 400 == 0;
	return $month == 2 && $leap ? 29 : $lengths[$month - 1];
}

sub IsDay
{
	my ($year, $month, $day) = @_;
	return 0 if $month < 1 || $month > 12 || $day < 1;
	return $day <= MonthLength($year, $month);
}

# The number of a month named in a European language, in lower or upper case,
# with or without its accents: the whole name where a language's months
# share their first letters, else the first four or three letters.
sub MonthNumber
{
	my ($name) = @_;
	utf8::upgrade($name);
	$name = lc $name;
	$name =~ tr/\x{e0}-\x{e5}\x{e7}\x{e8}-\x{eb}\x{ec}-\x{ef}\x{f1}\x{f2}-\x{f6}\x{f8}\x{f9}-\x{fc}\x{fd}\x{ff}\x{101}\x{103}\x{105}\x{107}\x{10d}\x{10f}\x{113}\x{117}\x{119}\x{11b}\x{11f}\x{12b}\x{131}\x{142}\x{144}\x{148}\x{151}\x{159}\x{15b}\x{15f}\x{161}\x{163}\x{165}\x{16b}\x{16f}\x{171}\x{17a}\x{17c}\x{17e}\x{219}\x{21b}\x{3ac}\x{3ad}\x{3ae}\x{3af}\x{390}\x{3ca}\x{3cc}\x{3cd}\x{3b0}\x{3cb}\x{3ce}\x{3c2}/aaaaaaceeeeiiiinoooooouuuuyyaaaccdeeeegiilnnorsssttuuuzzzst\x{3b1}\x{3b5}\x{3b7}\x{3b9}\x{3b9}\x{3b9}\x{3bf}\x{3c5}\x{3c5}\x{3c5}\x{3c9}\x{3c3}/;
	my $months = MonthNames();
	return $months->{$name} // $months->{substr($name, 0, 4)} // $months->{substr($name, 0, 3)};
}

my $gMonths;
sub MonthNames
{
	return $gMonths if $gMonths;
	# One line a month: English, German, French, Spanish, Portuguese, Italian,
	# Dutch, the Nordic languages, Finnish, Polish, Czech, Hungarian,
	# Romanian, Turkish, Greek, Russian and Ukrainian.
	my @months = (
		"jan janv ene gen tamm sty led ian oca \x{3b9}\x{3b1}\x{3bd} \x{44f}\x{43d}\x{432} \x{441}\x{456}\x{447}",
		"feb fev helm lut uno sub \x{3c6}\x{3b5}\x{3b2} \x{444}\x{435}\x{432} \x{43b}\x{44e}\x{442}",
		"mar mrz maa mrt maal bre \x{3bc}\x{3b1}\x{3c1} \x{43c}\x{430}\x{440} \x{431}\x{435}\x{440}",
		"apr avr abr huht kwi dub nis \x{3b1}\x{3c0}\x{3c1} \x{430}\x{43f}\x{440} \x{43a}\x{432}\x{456}",
		"may mai mag mei maj touk kve \x{3bc}\x{3b1}\x{3b9} \x{43c}\x{430}\x{439} \x{43c}\x{430}\x{44f} \x{442}\x{440}\x{430}",
		"jun juin giu kesa cze iun haz cerven cervna \x{3b9}\x{3bf}\x{3c5}\x{3bd} \x{438}\x{44e}\x{43d} \x{447}\x{435}\x{440}",
		"jul juil lug hein lip iul tem cervenec cervence \x{3b9}\x{3bf}\x{3c5}\x{3bb} \x{438}\x{44e}\x{43b} \x{43b}\x{438}\x{43f}",
		"aug aou ago elo elok sie srp agu \x{3b1}\x{3c5}\x{3b3} \x{430}\x{432}\x{433} \x{441}\x{435}\x{440}",
		"sep set syys wrz zar sze eyl \x{3c3}\x{3b5}\x{3c0} \x{441}\x{435}\x{43d} \x{432}\x{435}\x{440}",
		"oct okt out ott loka paz rij eki \x{3bf}\x{3ba}\x{3c4} \x{43e}\x{43a}\x{442} \x{436}\x{43e}\x{432}",
		"nov marr lis noi kas \x{3bd}\x{3bf}\x{3b5} \x{43d}\x{43e}\x{44f} \x{43b}\x{438}\x{441}",
		"dec dez dic des joul gru pro ara \x{3b4}\x{3b5}\x{3ba} \x{434}\x{435}\x{43a} \x{433}\x{440}\x{443}",
	);
	$gMonths = {};
	for my $number (1 .. 12) {
		for my $name (split ' ', $months[$number - 1]) {
			$gMonths->{$name} = $number;
		}
	}
	return $gMonths;
}

# --- Text and addresses -----------------------------------------------------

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

# Resolves a reference against a base address in the way of RFC 3986. A base
# longer than any link is ignored: it would be worked through again for every
# item, and the links it gave would be cut anyway.
sub ResolveUrl
{
	my ($reference, $base) = @_;
	$reference = Trim($reference);
	return $reference if $reference =~ /\A[A-Za-z][A-Za-z0-9+.\-]*:/;
	return $reference unless defined $base && length $base <= $kMaxLink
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
		my $directory = substr($path, 0, rindex($path, '/') + 1);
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
