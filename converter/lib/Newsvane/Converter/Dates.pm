package Newsvane::Converter::Dates;

# Dates: the calendar day of a time stamp in any of the forms feeds write, and
# today's.

use strict;
use Newsvane::Converter::Url ();

sub Today
{
	my @now = localtime;
	return sprintf('%04d-%02d-%02d', $now[5] + 1900, $now[4] + 1, $now[3]);
}

my %kEnglishMonths = (
	Jan => 1,
	Feb => 2,
	Mar => 3,
	Apr => 4,
	May => 5,
	Jun => 6,
	Jul => 7,
	Aug => 8,
	Sep => 9,
	Oct => 10,
	Nov => 11,
	Dec => 12
);

# The two forms nearly every feed writes, RFC 822 with an English month and
# the ISO 8601 of Atom, read with one pattern each; a stamp of any other form,
# or one these find out of range, goes to ParseAnyDate, which a feed compiles
# only when it needs it and which gives the same day for these forms.
sub ParseDate
{
	my ($text) = @_;
	my ($year, $month, $day, $hour, $minute, $second, $offsetHour, $offsetMinute);
	if ($text
		=~ /\A[ \t\r\n]{0,64}+([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})(?:\.[0-9]{1,9})?(?:Z|[+\-]([0-9]{2}):([0-9]{2}))[ \t\r\n]*+\z/
		)
	{
		($year, $month, $day, $hour, $minute, $second, $offsetHour, $offsetMinute) =
			($1, $2, $3, $4, $5, $6, $7 // 0, $8 // 0);
	} elsif ($text
		=~ /\A[ \t\r\n]{0,64}+(?:[A-Z][a-z]{2}, )?([0-9]{1,2}) ([A-Z][a-z]{2}) ([0-9]{4}) ([0-9]{2}):([0-9]{2}):([0-9]{2}) (?:GMT|UTC?|[ECMP][SD]T|[+\-]([0-9]{2})([0-9]{2}))[ \t\r\n]*+\z/
		)
	{
		($day, $month, $year, $hour, $minute, $second, $offsetHour, $offsetMinute) =
			($1, $kEnglishMonths{$2}, $3, $4, $5, $6, $7 // 0, $8 // 0);
	}
	return ParseAnyDate($text)
		if !defined $month
		|| $hour > 24
		|| $minute > 59
		|| $second > 60
		|| $offsetHour > 23
		|| $offsetMinute > 59
		|| !IsDay($year, $month, $day);
	return sprintf('%04d-%02d-%02d', $year, $month, $day);
}

# Reads the calendar date of a time stamp as written in its own offset: the
# headline is dated the day its source said. Besides RFC 822 (with or without
# a weekday, with a zone name or a numeric offset, the offset also before the
# year) and ISO 8601 (calendar, ordinal, year and month, year alone, two-digit
# years), the forms feeds really use: 2012/07/15, 15.07.2012, July 15th 2012,
# 2004-július-13, 2004년 5월 28일 and 2004年5月28日, month names in many
# languages and any case.
sub ParseAnyDate    # rarely needed
{
	my ($text) = @_;
	$text = Newsvane::Converter::Url::Trim(substr($text, 0, 256));
	my $weekday = qr/(?:\p{L}{2,12}\.?,?[ \t]*)?/;
	my ($year, $month, $day);
	return undef unless TimeReads($text);
	# A month of three digits (2003-012-31) is a month all the same: an
	# ordinal day has no day after it.
	if ($text =~ /\A([0-9]{4})-([0-9]{1,2}|0[0-9]{2})-([0-9]{1,2})(?![0-9])/) {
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
		|| $text =~ /\A([0-9]{2})([0-9]{2})([0-9]{2})(?:[Tt]|\z)/)
	{
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text =~ /\A([0-9]{2})-?([0-9]{3})(?:[Tt]|\z)/) {
		($year, $month, $day) = OrdinalDate($1, $2);
	} elsif ($text =~ /\A-{1,3}[0-9]/) {
		($year, $month, $day) = TruncatedDate($text);
	} elsif ($text =~ /\A([0-9]{2})\z/) {
		($year, $month, $day) = ("${1}00", 1, 1);
	} elsif ($text =~ /\A$weekday([0-9]{4})[\/.]([0-9]{1,2})[\/.]([0-9]{1,2})(?![0-9])/) {
		($year, $month, $day) = ($1, $2, $3);
	} elsif ($text
		=~ /\A([0-9]{4})[ \t]*[\x{5E74}\x{B144}][ \t]*([0-9]{1,2})[ \t]*[\x{6708}\x{C6D4}][ \t]*([0-9]{1,2})/
		)
	{
		($year, $month, $day) = ($1, $2, $3);
	} elsif (
		$text =~ /\A([0-9]{4})\.?[ \t]*-?[ \t]*(\p{L}{3,12})\.?[ \t]*-?[ \t]*([0-9]{1,2})(?![0-9])/)
	{
		($year, $month, $day) = ($1, MonthNumber($2), $3);
	} elsif ($text =~ /\A$weekday([0-9]{1,2})\.([0-9]{1,2})\.([0-9]{4})(?![0-9])/) {
		($day, $month, $year) = ($1, $2, $3);
	} elsif ($text
		=~ /\A$weekday([0-9]{1,2})(?:st|nd|rd|th)?\.?[ \t\-]+(\p{L}{3,12})\.?,?[ \t\-]+([0-9]{2,4})(?![0-9])/
		)
	{
		($day, $month, $year) = ($1, MonthNumber($2), $3);
	} elsif ($text
		=~ /\A$weekday(\p{L}{3,12})\.?[ \t\-]+([0-9]{1,2})(?:st|nd|rd|th)?,?[ \t]+(?:[0-9]{1,2}:[0-9]{2}(?::[0-9]{2})?[ \t]+(?:(?:[A-Za-z]{1,5}|[+\-][0-9]{2}:?[0-9]{2})[ \t]+)?)?([0-9]{4})(?![0-9])/
		)
	{
		($month, $day, $year) = (MonthNumber($1), $2, $3);
	} else {
		return undef;
	}
	return undef unless defined $month && defined $day;
	$year += $year < 50 ? 2000 : 1900 if length $year <= 2;
	return undef unless length($year) == 4 && IsDay($year, $month, $day);
	return sprintf('%04d-%02d-%02d', $year, $month, $day);
}

# False when the time of day that follows the date is out of its ranges or
# malformed (hour 25, minute 61, "1:2:3:4", an offset of "-99:99" or
# "+zz:00", letters run on after the offset): such a stamp was not written by
# a clock, and its first digits are no better a day than none. The date part
# itself is left to the forms above.
sub TimeReads    # rarely needed
{
	my ($text) = @_;
	my ($hour, $minute, $second, $after);
	if ($text
		=~ /(?<![0-9:])([0-9]{1,2}):([0-9]{1,2})(?::([0-9]{1,2})(?:[.,][0-9]{1,9})?)?(.{0,40})/s)
	{
		($hour, $minute, $second, $after) = ($1, $2, $3, $4);
		return 0 if length($minute) != 2 || (defined $second && length($second) != 2);
	} elsif ($text
		=~ /\A[0-9]{4}-?[0-9]{2}-?[0-9]{2}[Tt]([0-9]{2})([0-9]{2})([0-9]{2})?(?![0-9])(.{0,40})/s)
	{
		($hour, $minute, $second, $after) = ($1, $2, $3, $4);
	} else {
		return 1;
	}
	return 0 if $hour > 24 || $minute > 59 || ($second // 0) > 60;
	# One more field, or a zone that runs on into letters or digits.
	return 0 if $after =~ /\A:[0-9]/;
	$after =~ s/\A[ \t]*+//;
	if ($after =~ /\A[+\-]/) {
		return 0 unless $after =~ /\A[+\-]([0-9]{2})(?::?([0-9]{2}))?+(?![0-9A-Za-z:])/;
		return 0 if $1 > 23 || ($2 // 0) > 59;
	} elsif ($after =~ /\A[A-Za-z]/) {
		return 0 unless $after =~ /\A(?:[Zz]|(?![Zz])[A-Za-z]{2,5})(?![A-Za-z0-9])/;
	}
	return 1;
}

# The truncated forms of ISO 8601, which leave out the century or more:
# -YY-MM, -YY, -DDD, --MM-DD, --MM and ---DD. What is left out is this year's.
sub TruncatedDate    # rarely needed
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
sub OrdinalDate    # rarely needed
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
sub MonthNumber    # rarely needed
{
	my ($name) = @_;
	utf8::upgrade($name);
	$name = lc $name;
	$name
		=~ tr/\x{e0}-\x{e5}\x{e7}\x{e8}-\x{eb}\x{ec}-\x{ef}\x{f1}\x{f2}-\x{f6}\x{f8}\x{f9}-\x{fc}\x{fd}\x{ff}\x{101}\x{103}\x{105}\x{107}\x{10d}\x{10f}\x{113}\x{117}\x{119}\x{11b}\x{11f}\x{12b}\x{131}\x{142}\x{144}\x{148}\x{151}\x{159}\x{15b}\x{15f}\x{161}\x{163}\x{165}\x{16b}\x{16f}\x{171}\x{17a}\x{17c}\x{17e}\x{219}\x{21b}\x{3ac}\x{3ad}\x{3ae}\x{3af}\x{390}\x{3ca}\x{3cc}\x{3cd}\x{3b0}\x{3cb}\x{3ce}\x{3c2}/aaaaaaceeeeiiiinoooooouuuuyyaaaccdeeeegiilnnorsssttuuuzzzst\x{3b1}\x{3b5}\x{3b7}\x{3b9}\x{3b9}\x{3b9}\x{3bf}\x{3c5}\x{3c5}\x{3c5}\x{3c9}\x{3c3}/;
	my $months = MonthNames();
	return $months->{$name} // $months->{substr($name, 0, 4)} // $months->{substr($name, 0, 3)};
}

my $gMonths;
sub MonthNames    # rarely needed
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

1;

__END__

=head1 NAME

Newsvane::Converter::Dates - the dates of headlines

=head1 DESCRIPTION

A headline is dated by the calendar day its source wrote, in the source's own
offset, as YYYY-MM-DD.

=head1 FUNCTIONS

=over

=item ParseDate($text)

The day of a time stamp as YYYY-MM-DD, or undef when it does not read as one:
RFC 822 (with or without a weekday, a zone name or a numeric offset, the
offset also before the year), ISO 8601 (calendar, ordinal, year and month,
year alone, two-digit years, the truncated forms), and the forms feeds really
use: 2012/07/15, 15.07.2012, July 15th 2012, month names of many European
languages in any case and with or without accents, and the Korean and
Chinese or Japanese year-month-day forms. Only the first 256 characters are
read.

=item Today()

Today's date in local time, as YYYY-MM-DD.

=back

=cut
