#!/usr/bin/perl -w
# Dates: the calendar day a time stamp names, in the forms of RFC 822 and
# ISO 8601 and in those that real feeds write.
use strict;
use utf8;
use FindBin;
use lib "$FindBin::Bin/../../converter/lib";
use POSIX qw(strftime);
use Test::More;
use Newsvane::Converter::Dates ();

local $SIG{__WARN__} = sub { die "warning: @_" };
binmode Test::More->builder->$_, ':encoding(UTF-8)' for qw(output failure_output todo_output);

my $thisYear = strftime('%Y', localtime);
my $thisMonth = strftime('%m', localtime);

my @cases = (
	# RFC 822 and its variants: the day is the one written, in its own offset.
	['Mon, 02 Jan 2006 15:04:05 GMT' => '2006-01-02'],
	['Sat, 31 Dec 2005 23:59:59 -0800' => '2005-12-31'],
	['2 Jan 2006 15:04:05 +0100' => '2006-01-02'],
	['Tue, 10 Jun 03 09:41:01 GMT' => '2003-06-10'],
	['Thu, 01 Jan 70 00:00:00 EST' => '1970-01-01'],
	['Wed, 2 Oct 2002 08:00:00 EST' => '2002-10-02'],
	['MON, 02 JAN 2006 15:04:05 GMT' => '2006-01-02'],
	['Mon Jan 02 15:04:05 +0000 2006' => '2006-01-02'],
	['Monday, January 2, 2006' => '2006-01-02'],
	# ISO 8601: calendar, ordinal, reduced precision, two digits, truncated.
	['2003-12-13T18:30:02Z' => '2003-12-13'],
	['2003-12-13T18:30:02.25+01:00' => '2003-12-13'],
	['2003-12-13' => '2003-12-13'],
	['20031213T183002' => '2003-12-13'],
	['2003-335' => '2003-12-01'],
	['2003335' => '2003-12-01'],
	['2004-366' => '2004-12-31'],
	['2003-12' => '2003-12-01'],
	['2003' => '2003-01-01'],
	['03-12-13' => '2003-12-13'],
	['031213' => '2003-12-13'],
	['03335' => '2003-12-01'],
	['20' => '2000-01-01'],
	['-03-12' => '2003-12-01'],
	['--12-25' => "$thisYear-12-25"],
	['---05' => "$thisYear-$thisMonth-05"],
	# What feeds write besides.
	['2012/07/15 10:00' => '2012-07-15'],
	['15.07.2012' => '2012-07-15'],
	['July 15th 2012' => '2012-07-15'],
	['15th July, 2012' => '2012-07-15'],
	['2004-július-13' => '2004-07-13'],
	['2004년 5월 28일' => '2004-05-28'],
	['2004年5月28日' => '2004-05-28'],
	['15 Mär 2012' => '2012-03-15'],
	['3 févr. 2012' => '2012-02-03'],
	['1 březen 2012' => '2012-03-01'],
	['15 мая 2012' => '2012-05-15'],
	['15 Μαΐου 2012' => '2012-05-15'],
	['  2012-07-15  ' => '2012-07-15'],
	# Days that do not exist, and what is no date at all.
	['2006-02-30' => undef],
	['2005-02-29' => undef],
	['1900-02-29' => undef],
	['2000-02-29' => '2000-02-29'],
	['2003-366' => undef],
	['2003-13-01' => undef],
	['Foo 12, 2012' => undef],
	# A month written in three digits is a month, not an ordinal day.
	['2003-012-31' => '2003-12-31'],
	['2003-012-31T10:14:55Z' => '2003-12-31'],
	# A time no clock shows, or a malformed one, makes no date of its digits.
	['2003-12-31T25:14:55Z' => undef],
	['2003-12-31T10:61:55Z' => undef],
	['2003-12-31T10:14:61Z' => undef],
	['2003-12-31T10:14:55-99:99' => undef],
	['2003-12-31T10:14:55+zz:00' => undef],
	['2003-12-31T1:2:3:4Z' => undef],
	['2003-12-31T10:14:55Zabc' => undef],
	['2003-12-31T10:14:55-08:00abc' => undef],
	['20031213T253002' => undef],
	['20031-12-31T10:14:55Z' => undef],
	['Wed, 31 Dec 2003 25:14:55 GMT' => undef],
	['Wed, 31 Dec 2003 10:14:55 -9999' => undef],
	['Wed, 31 Dec 2003 10:14:55 GMTabc' => undef],
	['Wed, 31 Dec 20031 10:14:55 GMT' => undef],
	# The edges of the ranges still read.
	['2003-12-31T23:59:60Z' => '2003-12-31'],
	['2003-12-31T24:00:00Z' => '2003-12-31'],
	['2003-12-31T10:14:55.25-08:00' => '2003-12-31'],
	['2003-12-31T9:14:55-0800' => '2003-12-31'],
	['2003-12-31 10:14:55 PST' => '2003-12-31'],
	['Wed, 31 Dec 2003 10:14 +14:00' => '2003-12-31'],
	['not a date' => undef],
	['' => undef],
);
for my $case (@cases) {
	my ($text, $expected) = @$case;
	is(Newsvane::Converter::Dates::ParseDate($text), $expected, "\"$text\"");
}

is(Newsvane::Converter::Dates::Today(), strftime('%Y-%m-%d', localtime), 'today, in local time');

done_testing();
