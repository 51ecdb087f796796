package Newsvane::Converter::Encoding;

# Character encoding: the bytes of a body into perl text.
#
# Strings hold characters only where they must. A character made from a
# number (a reference, a table) is made with pack "U" so that it always has
# character semantics.

use strict;
use Newsvane::Converter::Url ();

# The encodings that are not a superset of ASCII: a document in one of them
# can be all ASCII bytes and still need decoding.
my %kSevenBit = map { $_ => 1 } qw(utf-7 hz iso-2022-jp iso-2022-jp-1 iso-2022-kr);
my %kEbcdic = map { $_ => 1 } qw(cp37 cp500 cp875 cp1026 cp1047 posix-bc);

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
#
# Nearly every feed is markup from its first byte, without a mark, in valid
# UTF-8 or in ASCII that no label makes anything else; that case is decided
# here, and the rest by DecodeOtherBody, compiled only for a feed that needs
# it.
sub DecodeBody
{
	my ($bytes, $headerCharset) = @_;
	if ($bytes =~ /\A[\t\n\r ]{0,64}+<[?!A-Za-z]/) {
		my $text = $bytes;
		if (utf8::decode($text)) {
			return Utf8Text($text, $bytes) if utf8::is_utf8($text);
			my $declared =
				$bytes
				=~ /\A[\t\n\r ]{0,64}+<\?xml[ \t\r\n][^>]{0,300}?encoding[ \t\r\n]*=[ \t\r\n]*["']([A-Za-z0-9._:\-+]{1,40})["']/
				? $1
				: '';
			my $labels = "$declared," . ($headerCharset // '');
			return $text
				if $labels
				=~ /\A(?:utf-?8|us-ascii|iso-8859-1|windows-1252|)\s*,\s*(?:utf-?8|us-ascii|iso-8859-1|windows-1252|)\s*\z/i;
		}
	}
	return DecodeOtherBody($bytes, $headerCharset);
}

sub DecodeOtherBody    # rarely needed
{
	my ($bytes, $headerCharset) = @_;
	return DecodeUtf8(substr($bytes, 3)) if substr($bytes, 0, 3) eq "\xEF\xBB\xBF";
	for my $bom (
		["\x00\x00\xFE\xFF", 'UTF-32BE'],
		["\xFF\xFE\x00\x00", 'UTF-32LE'],
		["\xFE\xFF", 'UTF-16BE'],
		["\xFF\xFE", 'UTF-16LE']
		)
	{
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
		if $bytes
		=~ /\A[\x40\x05\x15\x25\x0D]{0,64}\x4C(?:\x6F\xA7\x94\x93|[\x81-\x89\x91-\x99\xA2-\xA9]{3})/;

	my $text = $bytes;
	my $valid = utf8::decode($text);
	return Utf8Text($text, $bytes) if $valid && utf8::is_utf8($text);

	my $declared =
		$bytes
		=~ /\A[\s\x00]{0,1024}<\?xml[ \t\r\n][^>]{0,300}?encoding[ \t\r\n]*=[ \t\r\n]*["']([A-Za-z0-9._:\-+]{1,40})["']/
		? $1
		: undef;
	for my $label ($declared, $headerCharset) {
		my $encoding = EncodingFor($label);
		# A label read in ASCII cannot be true of a document in EBCDIC.
		next if !defined $encoding || $encoding eq 'utf-8' || $kEbcdic{$encoding};
		return $text if $valid && !$kSevenBit{$encoding};
		return DecodeAs($encoding, $bytes);
	}
	return $valid ? $text : RepairC1(DecodeUtf8Lenient($bytes));
}

sub Decode    # rarely needed
{
	my ($encoding, $bytes) = @_;
	require Encode;
	return Encode::decode($encoding, $bytes);
}

sub DecodeUtf8    # rarely needed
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

sub DecodeAs    # rarely needed
{
	my ($encoding, $bytes) = @_;
	return Cp1252($bytes) if $encoding eq 'cp1252';
	return DecodeByTable($encoding, $bytes) if $encoding eq 'cp1125' || $encoding eq 'koi8-t';
	if ($encoding eq 'x-user-defined') {
		$bytes =~ s/([\x80-\xFF])/chr(0xF700 + ord $1)/ge;
		return $bytes;
	}
	return RepairC1(Decode($encoding, $bytes));
}

sub Cp1252    # rarely needed
{
	my ($text) = @_;
	utf8::upgrade($text);
	return RepairC1($text);
}

# The characters U+0080-U+009F as the windows-1252 characters of the same
# bytes; the five bytes it leaves undefined stay controls (and go as such).
sub RepairC1    # rarely needed
{
	my ($text) = @_;
	$text
		=~ tr/\x{80}-\x{9F}/\x{20AC}\x{81}\x{201A}\x{192}\x{201E}\x{2026}\x{2020}\x{2021}\x{2C6}\x{2030}\x{160}\x{2039}\x{152}\x{8D}\x{17D}\x{8F}\x{90}\x{2018}\x{2019}\x{201C}\x{201D}\x{2022}\x{2013}\x{2014}\x{2DC}\x{2122}\x{161}\x{203A}\x{153}\x{9D}\x{17E}\x{178}/;
	return $text;
}

# Two code pages that Encode lacks, each the code page it was made from with
# a few bytes changed: the Ukrainian DOS page cp1125 gives 0xF2-0xF9 of cp866
# to the letters of Ukrainian, and the Tajik KOI8-T takes the letters of
# KOI8-R and puts its own at 0x80-0xBF (U+FFFD where it defines none).
sub DecodeByTable    # rarely needed
{
	my ($encoding, $bytes) = @_;
	my ($base, $from, $changed) =
		$encoding eq 'cp1125'
		? ('cp866', 0xF2, '0490 0491 0404 0454 0406 0456 0407 0457')
		: (
		'koi8-r',
		0x80,
		'049B 0493 201A 0492 201E 2026 2020 2021 FFFD 2030 04B3 2039 04B2 04B7 04B6 FFFD '
			. '049A 2018 2019 201C 201D 2022 2013 2014 FFFD 2122 FFFD 203A FFFD FFFD FFFD FFFD '
			. 'FFFD 04EF 04EE 0451 00A4 04E3 00A6 00A7 FFFD FFFD FFFD 00AB 00AC 00AD 00AE FFFD '
			. '00B0 00B1 00B2 0401 FFFD 04E2 00B6 00B7 FFFD 2116 FFFD 00BB FFFD FFFD FFFD 00A9'
		);
	my @high = split //, Decode($base, pack('C*', 0x80 .. 0xFF));
	my @codes = split ' ', $changed;
	$high[$from - 0x80 + $_] = pack('U', hex $codes[$_]) for 0 .. $#codes;
	utf8::upgrade($bytes);
	$bytes =~ s/([\x80-\xFF])/$high[ord($1) - 0x80]/g;
	return RepairC1($bytes);
}

# The byte of windows-1252 that stands for a character, for the characters
# that it puts at 0x80-0x9F.
my %gCp1252Bytes;
sub Cp1252Byte    # rarely needed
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
sub DecodeEbcdic    # rarely needed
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
sub EncodingFor    # rarely needed
{
	my ($label) = @_;
	return undef unless defined $label;
	$label = lc Newsvane::Converter::Url::Trim($label);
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

# Every label of the WHATWG Encoding Standard, the IANA aliases of the
# encodings that Encode decodes but does not know under those names, and the
# names some feed software writes for them (mac-latin2, cp_is); two code
# pages that Encode lacks are read by DecodeByTable. The first
# word of a line is the decoder, "-" where none applies (UTF-16 and UTF-32 are
# found by their bytes; "replacement" covers encodings that are never decoded).
my $gLabels;
sub EncodingLabels    # rarely needed
{
	return $gLabels if $gLabels;
	my $table = <<'END';
utf-8 unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 csutf8
cp866 866 cp866 csibm866 ibm866
cp1125 cp1125 1125 ibm1125 cp866u ruscii
koi8-t koi8-t koi8_t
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
macroman csmacintosh mac macintosh x-mac-roman macroman mac-roman mac_roman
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
maccyrillic x-mac-cyrillic maccyrillic mac-cyrillic mac_cyrillic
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
cp861 861 cp861 ibm861 cp-is cp_is csibm861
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
maccentraleurroman maccentraleurope maccentraleurroman x-mac-ce x-mac-centraleurroman macce mac-latin2 mac_latin2 maclatin2
maccroatian maccroatian x-mac-croatian
macgreek macgreek x-mac-greek mac-greek mac_greek
macicelandic macicelandic x-mac-icelandic mac-iceland mac_iceland maciceland
macromanian macromanian macrumanian x-mac-romanian
macturkish macturkish x-mac-turkish mac-turkish mac_turkish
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
sub DecodeUtf8Lenient    # rarely needed
{
	my ($bytes) = @_;
	$bytes
		=~ s/([\xC2-\xDF][\x80-\xBF]|\xE0[\xA0-\xBF][\x80-\xBF]|[\xE1-\xEC\xEE\xEF][\x80-\xBF]{2}|\xED[\x80-\x9F][\x80-\xBF]|\xF0[\x90-\xBF][\x80-\xBF]{2}|[\xF1-\xF3][\x80-\xBF]{3}|\xF4[\x80-\x8F][\x80-\xBF]{2})|([\x80-\xFF])/defined $1 ? $1 : Cp1252AsUtf8($2)/ge;
	utf8::decode($bytes);
	return $bytes;
}

sub Cp1252AsUtf8    # rarely needed
{
	my ($byte) = @_;
	my $character = RepairC1(chr ord $byte);
	utf8::encode($character);
	return $character;
}
1;

__END__

=head1 NAME

Newsvane::Converter::Encoding - the character encoding of a feed

=head1 DESCRIPTION

Decides the encoding of a body from its bytes, its XML declaration and the
charset of its Content-Type header, and decodes it. Encode is loaded only for
the encodings that need it; UTF-8, windows-1252 and the labels of both are
handled without it.

=head1 FUNCTIONS

=over

=item DecodeBody($bytes, $headerCharset)

The body as perl text, in the order of choice described above the function:
a byte-order mark or the zero bytes of UTF-16 and UTF-32, EBCDIC, valid
UTF-8, the declared encoding, the header's charset, then UTF-8 with each
stray byte read as windows-1252.

=item RepairC1($text)

The characters U+0080-U+009F as the windows-1252 characters of the same
bytes.

=item Cp1252Byte($code)

The byte of windows-1252 at 0x80-0x9F that stands for the character of that
number, or undef.

=item WithoutNonCharacters($text)

The text with surrogates and numbers past U+10FFFF replaced by U+FFFD.

=item DecodeUtf8Lenient($bytes)

UTF-8 where the bytes form it; every other byte read as windows-1252.

=item EncodingFor($label)

The decoder for a charset label, or undef when the label is unknown or names
an encoding that no ASCII-readable label can be true of.

=back

=cut
