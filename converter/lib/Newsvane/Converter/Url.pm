package Newsvane::Converter::Url;

# Text and addresses: trimming, the host of an address, and resolving a
# reference against a base.

use strict;

# The cap of a link, in characters: no line may come near the longest one the
# ticker reads.
our $kMaxLink = 4096;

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

# Resolves a reference against a base address in the way of RFC 3986. A base
# longer than any link is ignored: it would be worked through again for every
# item, and the links it gave would be cut anyway.
sub ResolveUrl
{
	my ($reference, $base) = @_;
	$reference = Trim($reference);
	return $reference if $reference =~ /\A[A-Za-z][A-Za-z0-9+.\-]*:/;
	return ResolveRelative($reference, $base);
}

# Most links are absolute; the rest are resolved here, compiled only for a
# feed that has one.
sub ResolveRelative    # rarely needed
{
	my ($reference, $base) = @_;
	return $reference
		unless defined $base
		&& length $base <= $kMaxLink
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

sub RemoveDotSegments    # rarely needed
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

1;

__END__

=head1 NAME

Newsvane::Converter::Url - text and addresses of the feed converter

=head1 DESCRIPTION

What the other modules share for plain text and for addresses. Every
function runs in time linear in its input.

=head1 FUNCTIONS

=over

=item Trim($text)

The text without white space at either end; C<''> for undef.

=item HostOf($url)

The host of an absolute address, in lower case, or C<''>.

=item IsAbsolute($url)

True when the address begins with a scheme.

=item AbsoluteUrl($url)

The trimmed address when it is absolute and no longer than C<$kMaxLink>,
else undef.

=item ResolveUrl($reference, $base)

The reference resolved against the base in the way of RFC 3986; the
reference as it is when it is absolute or the base is missing, relative or
longer than C<$kMaxLink>.

=back

=head1 VARIABLES

C<$kMaxLink>, the cap of a link in characters.

=cut
