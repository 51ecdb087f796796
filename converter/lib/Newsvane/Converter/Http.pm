package Newsvane::Converter::Http;

# HTTP framing: the download file as the fetcher stored it, with its status
# line and headers, into the headers that matter here and the body.

use strict;
use Newsvane::Converter::Url ();

my %kHeaders = map { $_ => 1 } qw(content-type content-encoding transfer-encoding content-location);

# Splits the stored response into the header lines that matter here (a hash
# of lower-case names) and the body with transfer and content coding undone.
# A file that does not begin with a status line is taken as a bare feed. The
# body is undef when it unpacks to more than $maxBody bytes.
sub ReadResponse
{
	my ($data, $maxBody) = @_;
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
			$value = Newsvane::Converter::Url::Trim($value);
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
		$body = Inflate($body, $maxBody);
	}
	return (\%headers, $body);
}

# Undoes chunked transfer coding. A download cut off inside a chunk keeps what
# arrived; a body that turns out not to be chunked at all is kept as it is.
sub Dechunk    # rarely needed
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
# input: unpacking stops as soon as it passes the cap (undef), which fails the
# conversion, so a small bomb costs neither the memory nor the minutes.
# A gzip body may be several members one after another (servers that
# compress a page in pieces and send them as they come), and the fetcher's
# check accepts that: every member is read, not only the first.
sub Inflate    # rarely needed
{
	my ($body, $max) = @_;
	require IO::Uncompress::AnyInflate;
	my $inflater = IO::Uncompress::AnyInflate->new(\$body, Transparent => 1, MultiStream => 1)
		or return $body;
	my $out = '';
	while (1) {
		my $got = $inflater->read($out, 65536, length $out);
		last if !$got || $got < 0;
		return undef if length($out) > $max;
	}
	return length($out) ? $out : $body;
}

sub HeaderCharset
{
	my ($headers) = @_;
	my $type = $headers->{'content-type'} // '';
	return $type =~ /charset[ \t]*=[ \t]*["']?([A-Za-z0-9._:\-+]{1,40})/i ? $1 : undef;
}

1;

__END__

=head1 NAME

Newsvane::Converter::Http - the HTTP framing of a stored download

=head1 DESCRIPTION

The fetcher stores a response as it came: the status line, the header lines,
an empty line, then the body, possibly in chunked transfer coding, possibly
compressed. Interim 1xx responses may come first; a file without a status
line is a bare feed.

=head1 FUNCTIONS

=over

=item ReadResponse(\$data, $maxBody)

The headers that matter to the converter (Content-Type, Content-Encoding,
Transfer-Encoding, Content-Location; a hash by lower-case name, repeated
headers joined by ", ") and the body with the transfer and content coding
undone. The body is undef when it unpacks to more than C<$maxBody> bytes.

=item HeaderCharset(\%headers)

The charset parameter of the Content-Type header, or undef.

=back

=cut
