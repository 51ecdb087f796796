#!/usr/bin/perl -w
# Character encodings: which encoding a body is read in, and how bytes that
# fit none are read.
use strict;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use Encode ();
use Test::More;
use Newsvane::Converter::Encoding ();

local $SIG{__WARN__} = sub { die "warning: @_" };
binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

sub Bytes
{
	my ($encoding, $text) = @_;
	return Encode::encode($encoding, $text);
}

my $doc = '<a>é “x”</a>';
my $cyrillic = '<?xml version="1.0" encoding="windows-1251"?><a>Новости</a>';
my @bodies = (
	# bytes, the header's charset, expected text, why
	["\xEF\xBB\xBF" . Bytes('UTF-8', $doc), undef, $doc, 'a UTF-8 byte-order mark'],
	["\xFF\xFE" . Bytes('UTF-16LE', $doc), undef, $doc, 'a UTF-16LE byte-order mark'],
	["\xFE\xFF" . Bytes('UTF-16BE', $doc), 'iso-8859-1', $doc, 'a UTF-16BE mark over the header'],
	["\x00\x00\xFE\xFF" . Bytes('UTF-32BE', $doc), undef, $doc, 'a UTF-32BE byte-order mark'],
	[Bytes('UTF-16LE', $doc), undef, $doc, 'UTF-16LE without a mark'],
	[Bytes('UTF-16BE', $doc), undef, $doc, 'UTF-16BE without a mark'],
	[Bytes('UTF-32LE', $doc), undef, $doc, 'UTF-32LE without a mark'],
	[
		Bytes('cp37', '<?xml version="1.0"?>') . "\x15" . Bytes('cp37', '<a>[é]</a>'),
		undef,
		qq{<?xml version="1.0"?>\n<a>[é]</a>},
		'EBCDIC, its line ends (NL) read as line feeds'
	],
	[
		Bytes('cp500', qq{<?xml version="1.0" encoding="IBM500"?><a>[é]</a>}),
		undef,
		qq{<?xml version="1.0" encoding="IBM500"?><a>[é]</a>},
		'the EBCDIC code page it declares'
	],
	[Bytes('UTF-8', $doc), 'ISO-8859-1', $doc, 'valid UTF-8 under a stale header'],
	[
		Bytes('UTF-8', qq{<?xml version="1.0" encoding="ISO-8859-1"?>$doc}),
		undef,
		qq{<?xml version="1.0" encoding="ISO-8859-1"?>$doc},
		'valid UTF-8 under a stale declaration'
	],
	[Bytes('cp1251', $cyrillic), 'ISO-8859-1', $cyrillic, 'the declaration over the header'],
	[Bytes('koi8-r', '<a>Новости</a>'), 'KOI8-R', '<a>Новости</a>', "the header's charset"],
	[
		"<a>\x93x\x94 caf\xE9</a>", 'iso-8859-1', '<a>“x” café</a>',
		'ISO-8859-1 read as windows-1252'
	],
	["<a>\x93x\x94</a>", 'us-ascii', '<a>“x”</a>', 'US-ASCII read as windows-1252'],
	[
		"<a>caf\xE9 \xC3\xA9</a>", undef, '<a>café é</a>',
		'no label: UTF-8, stray bytes windows-1252'
	],
	["<a>caf\xE9</a>", 'utf-8', '<a>café</a>', 'a UTF-8 label the bytes break'],
	['<a>+AOk-</a>', 'utf-7', '<a>é</a>', 'UTF-7, all ASCII bytes'],
	['<a>plain</a>', 'bogus-label', '<a>plain</a>', 'an unknown label'],
	["<a>\xC2\x93x\xC2\x94</a>", undef, '<a>“x”</a>', 'C1 controls in UTF-8 as windows-1252'],
	[
		"<a>\xED\xA0\x80 é</a>",
		undef,
		"<a>í\x{A0}€ é</a>",
		'a surrogate, no UTF-8: its bytes as windows-1252'
	],
	["<a>\x80</a>", 'x-user-defined', "<a>\x{F780}</a>", 'x-user-defined'],
	# Encodings that Encode knows under another name, or not at all.
	[
		qq{<?xml version="1.0" encoding="cp1125"?><a>\xF8\xA6\xA0\xAA \xF7 \xF3\xA0\xAD\xAE\xAA</a>},
		undef,
		'<?xml version="1.0" encoding="cp1125"?><a>Їжак і ґанок</a>',
		'cp1125, the Ukrainian letters it puts where cp866 has others'
	],
	[
		qq{<?xml version="1.0" encoding="KOI8-T"?><a>\x8E\xA1\xCA \xD7\xC1 \x90\xA1\x8A \x88</a>},
		undef,
		"<?xml version=\"1.0\" encoding=\"KOI8-T\"?><a>Ҷӯй ва Қӯҳ \x{FFFD}</a>",
		'KOI8-T, its undefined bytes U+FFFD'
	],
	[
		qq{<?xml version="1.0" encoding="mac-iceland"?><a>\xDE\x97r\xDDur \xA0r</a>},
		undef, '<?xml version="1.0" encoding="mac-iceland"?><a>Þórður Ýr</a>',
		'mac-iceland'
	],
	[
		qq{<?xml version="1.0" encoding="mac-latin2"?><a>\xFC\x97d\x90 \xE8a\xECk\xF9</a>},
		undef,
		'<?xml version="1.0" encoding="mac-latin2"?><a>Łódź Ťažký</a>',
		'mac-latin2, the Central European Mac page rather than ISO-8859-2'
	],
	[
		qq{<?xml version="1.0" encoding="cp_is"?><a>\x8D\xA2r\x8Cur \x97r</a>},
		undef,
		'<?xml version="1.0" encoding="cp_is"?><a>Þórður Ýr</a>',
		'cp_is, the Icelandic DOS page'
	],
);
for my $case (@bodies) {
	my ($bytes, $charset, $expected, $why) = @$case;
	is(Newsvane::Converter::Encoding::DecodeBody($bytes, $charset), $expected, $why);
}

my @labels = (
	['ISO-8859-1' => 'cp1252'],
	[' Latin1 ' => 'cp1252'],
	['us-ascii' => 'cp1252'],
	['utf8' => 'utf-8'],
	['UTF-8' => 'utf-8'],
	['Shift_JIS' => 'cp932'],
	['gb2312' => 'cp936'],
	['ks_c_5601-1987' => 'cp949'],
	['ebcdic-cp-us' => 'cp37'],
	['x-mac-roman' => 'macroman'],
	['mac-latin2' => 'maccentraleurroman'],
	['mac_iceland' => 'macicelandic'],
	['cp_is' => 'cp861'],
	['IBM1125' => 'cp1125'],
	['koi8_t' => 'koi8-t'],
	['utf-16' => undef],
	['UCS-4' => undef],
	['iso-2022-cn' => undef],
	['bogus' => undef],
);
for my $case (@labels) {
	is(Newsvane::Converter::Encoding::EncodingFor($case->[0]), $case->[1], "label \"$case->[0]\"");
}

is(
	Newsvane::Converter::Encoding::RepairC1("\x{80}\x{81}\x{93}\x{9F}é"),
	"\x{20AC}\x{81}\x{201C}\x{178}é",
	'C1 controls as windows-1252, its undefined bytes left'
);
is(Newsvane::Converter::Encoding::DecodeUtf8Lenient("a\xE9\xC3\xA9\xF0\x9F\x98\x80\xFF\xC3"),
	"aéé\x{1F600}ÿÃ", 'lenient UTF-8');
is(Newsvane::Converter::Encoding::WithoutNonCharacters("a\x{D800}b\x{110000}c"),
	"a\x{FFFD}b\x{FFFD}c", 'surrogates and numbers past U+10FFFF');
my @bytes = ([0x20AC => 0x80], [0x178 => 0x9F], [0x81 => 0x81], [0x41 => undef], [0xE9 => undef]);
for my $case (@bytes) {
	is(Newsvane::Converter::Encoding::Cp1252Byte($case->[0]),
		$case->[1], sprintf('windows-1252 byte of U+%04X', $case->[0]));
}

done_testing();
