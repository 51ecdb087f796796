package Newsvane::Converter::Items;

# Items: the channel and items of a parsed feed into headline lines.
#
# A line is "source~date~headline~link" and CR LF, in UTF-8. The ticker cuts
# these lines at "~" and merges runs of "~", so no field may be empty or hold
# a "~": an empty field would shift every later field down. No field holds a
# CR, an LF, a tab or any other control character either, from whatever
# source it came: Line() is the one place where lines are made, and it cleans
# and caps every field (a huge channel title repeated on every line must not
# make a huge headline file).

use strict;
use Newsvane::Converter::Dates ();
use Newsvane::Converter::Encoding ();
use Newsvane::Converter::Url ();
use Newsvane::Converter::Xml ();

# The caps of the fields, in characters (the link's is $kMaxLink of Url).
my $kMaxSource = 300;
my $kMaxHeadline = 1000;
# The most one feed writes: the ticker refuses a headline file far larger, and
# one hostile feed must not make it refuse the headlines of every service.
# No real feed comes near it (a line is a few hundred bytes).
my $kMaxOutput = 2 * 1024 * 1024;

# Element names of HTML (filled by CleanHtml, the one that needs them). In a
# title whose markup is unknown (RSS), only these are taken for tags, so that
# "Vector<T>" or "<<<Tutorial>>>" stay text.
my %gHtmlTags;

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
	my $location = Newsvane::Converter::Url::AbsoluteUrl($headers->{'content-location'});
	my ($feedLink, $selfLink) = FeedLinks($channel, BaseOf($channelBases, undef, {}));
	my $fallback = $feedLink // $selfLink // $location;
	my $source = Field(TitleOf($channel), $kMaxSource);
	$source = Newsvane::Converter::Url::HostOf($fallback) if $source eq '';
	my $today = Newsvane::Converter::Dates::Today();
	my %bases;
	my ($written, @lines) = (0);
	for my $entry (@$items) {
		my ($item, $bases) = @$entry;
		my $title = TitleOf($item);
		next if $title eq '';
		my $link = ItemLink($item, BaseOf($bases, $fallback, \%bases));
		next if $link eq '';
		my $date = ItemDate($item) // $today;
		my $line = Line($source ne '' ? $source : Newsvane::Converter::Url::HostOf($link),
			$date, $title, $link);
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
	$text = substr($text, 0, $Newsvane::Converter::Xml::kMaxText)
		if length $text > $Newsvane::Converter::Xml::kMaxText;
	$text =~ s/[\x00-\x20\x7F-\x9F\x{2028}\x{2029}]+/ /g;
	$text = Newsvane::Converter::Encoding::WithoutNonCharacters($text);
	$text =~ tr/~/-/;
	$text = Newsvane::Converter::Url::Trim($text);
	$text = Newsvane::Converter::Url::Trim(substr($text, 0, $max)) if length $text > $max;
	return $text;
}

# The link field: tabs and line breaks inside an address are dropped (a long
# address is often wrapped), and what a URL cannot hold literally is
# percent-encoded; "~" is, too, as the field separator. A link is cut to
# $kMaxLink (of Url) characters and, as its characters may be long in UTF-8,
# to as many bytes, so that no line comes near the longest one the ticker
# reads.
sub LinkField
{
	my ($link) = @_;
	return '' unless defined $link;
	$link =~ tr/\t\r\n//d;
	$link = Newsvane::Converter::Url::Trim($link);
	$link = Newsvane::Converter::Encoding::WithoutNonCharacters($link);
	$link =~ s/([\x00-\x20\x7F-\x9F\x{2028}\x{2029}~])/PercentEncoded($1)/ge;
	# No character is longer than four bytes.
	return length($link) * 4 <= $Newsvane::Converter::Url::kMaxLink ? $link : CutLink($link);
}

sub CutLink    # rarely needed
{
	my ($link) = @_;
	my $cut = length $link > $Newsvane::Converter::Url::kMaxLink;
	$link = substr($link, 0, $Newsvane::Converter::Url::kMaxLink) if $cut;
	my $bytes = $link;
	utf8::encode($bytes);

	if (length $bytes > $Newsvane::Converter::Url::kMaxLink) {
		$bytes = substr($bytes, 0, $Newsvane::Converter::Url::kMaxLink);
		# The cut may leave the first bytes of a character at the end.
		$bytes =~ s/(?:[\xC0-\xDF]|[\xE0-\xEF][\x80-\xBF]?|[\xF0-\xF7][\x80-\xBF]{0,2})\z//;
		utf8::decode($bytes);
		($link, $cut) = ($bytes, 1);
	}
	# Or the first of an escape.
	$link =~ s/%[0-9A-Fa-f]?\z// if $cut;
	return $link;
}

sub PercentEncoded    # rarely needed
{
	my ($character) = @_;
	utf8::encode($character);
	return join '', map { sprintf '%%%02X', ord } split //, $character;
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
		if ($element != $root && Newsvane::Converter::Xml::IsFeedElement($element, 'item', 'entry'))
		{
			push @items, [$element, $bases];
			next;
		}
		$channel //= [$element, $bases]
			if Newsvane::Converter::Xml::IsFeedElement($element, 'channel');
		$feed //= [$element, $bases] if Newsvane::Converter::Xml::IsFeedElement($element, 'feed');
		push @pending, map { [$_, $bases] } reverse grep { ref $_ } @{$element->{c}};
	}
	$channel //= $feed;
	my ($top) = grep { ref $_ } @{$root->{c}};
	if (!$channel && $top && !Newsvane::Converter::Xml::IsFeedElement($top, 'item', 'entry')) {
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
		$base = $known->{$element} =
			Newsvane::Converter::Url::ResolveUrl($element->{a}{'xml:base'}, $base);
	}
	return $base;
}

# The feed's own link and its "self" link, each when it is absolute.
sub FeedLinks
{
	my ($channel, $base) = @_;
	return (undef, undef) unless $channel;
	my ($link, $element) = LinkOf($channel, 0);
	$link =~ tr/\t\r\n//d;
	my $feedLink =
		$link eq ''
		? undef
		: Newsvane::Converter::Url::AbsoluteUrl(
		Newsvane::Converter::Url::ResolveUrl($link, LinkBase($element, $base)));
	my ($self) = grep {
			   Newsvane::Converter::Xml::IsFeedElement($_)
			&& Rel($_) eq 'self'
			&& Newsvane::Converter::Url::Trim($_->{a}{href} // '') ne ''
	} Newsvane::Converter::Xml::Children($channel, 'link');
	my $selfHref = $self ? $self->{a}{href} =~ tr/\t\r\n//dr : '';
	my $selfLink =
		$self
		? Newsvane::Converter::Url::AbsoluteUrl(
		Newsvane::Converter::Url::ResolveUrl($selfHref, LinkBase($self, $base)))
		: undef;
	return ($feedLink, $selfLink);
}

sub LinkBase
{
	my ($element, $base) = @_;
	my $own = $element ? $element->{a}{'xml:base'} : undef;
	return defined $own ? Newsvane::Converter::Url::ResolveUrl($own, $base) : $base;
}

# The title of an item or a channel: its own title, else its Dublin Core
# title, else its Media RSS title (also inside media:group or media:content).
sub TitleOf
{
	my ($element) = @_;
	return '' unless $element;
	my @titles = Newsvane::Converter::Xml::Children($element, 'title');
	my $atom = $element->{l} eq 'entry' || $element->{l} eq 'feed';
	for my $title (grep { Newsvane::Converter::Xml::IsFeedElement($_) } @titles) {
		my $text = ConstructText($title, $atom ? 'text' : 'rss');
		return $text if $text ne '';
	}
	return OtherTitleOf($element, @titles);
}

sub OtherTitleOf    # rarely needed
{
	my ($element, @titles) = @_;
	for my $title (grep { Newsvane::Converter::Xml::NamespaceKind($_->{p}) eq 'dc' } @titles) {
		my $text = ConstructText($title, 'rss');
		return $text if $text ne '';
	}
	my @holders = ($element);
	my @groups = grep { Newsvane::Converter::Xml::NamespaceKind($_->{p}) eq 'media' }
		Newsvane::Converter::Xml::Children($element, 'group', 'content');
	push @holders, @groups, grep { Newsvane::Converter::Xml::NamespaceKind($_->{p}) eq 'media' }
		map { Newsvane::Converter::Xml::Children($_, 'content') } @groups;
	for my $holder (@holders) {
		for my $title (grep { Newsvane::Converter::Xml::NamespaceKind($_->{p}) eq 'media' }
			Newsvane::Converter::Xml::Children($holder, 'title'))
		{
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
# Atom 0.3 mode="base64" holds the text in base64, and so does Atom 1.0
# content of a media type that is neither XML nor text/* (for instance
# application/octet-stream). What such bytes are is not said, so they are
# read as the text of RSS is: markup goes where it is HTML, and other
# brackets stay.
sub ConstructText
{
	my ($element, $default) = @_;
	# Most titles say nothing of their markup.
	if (!defined $element->{a}{type} && !defined $element->{a}{mode}) {
		my $text = Newsvane::Converter::Xml::TextOf($element);
		return CleanText($text) if $default eq 'text' || $text !~ /[<&]/;
		return CleanHtml($text, $default eq 'html' ? 1 : 0);
	}
	return MarkedText($element, $default);
}

sub MarkedText    # rarely needed
{
	my ($element, $default) = @_;
	my $type = lc Newsvane::Converter::Url::Trim($element->{a}{type} // '');
	my $mode = lc Newsvane::Converter::Url::Trim($element->{a}{mode} // '');
	my $kind =
		  $type eq '' ? $default
		: $type =~ /xhtml|xml/ ? 'xhtml'
		: $type =~ /html/ ? 'html'
		: 'text';
	if ($mode eq '' && $type =~ m{/} && $type !~ m{\Atext/|xml|html}) {
		$mode = 'base64';
		$type = '';
	}
	$kind = 'xhtml' if $mode eq 'xml';
	# Escaped content is HTML only when its type says so: the type of Atom
	# 0.3 is text/plain unless given.
	$kind = $type =~ /html|xml/ ? 'html' : 'text' if $mode eq 'escaped';
	my $text = Newsvane::Converter::Xml::TextOf($element);
	if ($mode eq 'base64') {
		$text = Newsvane::Converter::Encoding::DecodeUtf8Lenient(DecodeBase64($text));
		$kind = $type eq '' ? 'rss' : $kind eq 'xhtml' ? 'html' : $kind;
	}
	# Text without markup or references is the same however it is read.
	return CleanText($text) if ($kind ne 'html' && $kind ne 'rss') || $text !~ /[<&]/;
	return CleanHtml($text, $kind eq 'html' ? 1 : 0);
}

sub DecodeBase64    # rarely needed
{
	my ($text) = @_;
	$text =~ tr{A-Za-z0-9+/=}{}cd;
	require MIME::Base64;
	return MIME::Base64::decode_base64($text);
}

# Text out of HTML: scripts, style sheets and comments go with their content,
# then the tags (every tag, or only those of HTML), then the entities are
# decoded and the white space collapsed.
sub CleanHtml    # rarely needed
{
	my ($text, $anyTag) = @_;
	%gHtmlTags = map { $_ => 1 } qw(a abbr acronym address applet area article aside audio b
		base basefont bdi bdo big blink blockquote body br button canvas caption center cite code
		col colgroup data datalist dd del details dfn dialog dir div dl dt em embed fieldset
		figcaption figure font footer form frame frameset h1 h2 h3 h4 h5 h6 head header hgroup hr
		html i iframe img input ins isindex kbd keygen label legend li link listing main map mark
		marquee math menu meta meter nav nobr noembed noframes noscript object ol optgroup option
		output p param picture plaintext pre progress q rb rp rt rtc ruby s samp script section
		select small source span strike strong style sub summary sup svg table tbody td template
		textarea tfoot th thead time title tr track tt u ul var video wbr xmp) unless %gHtmlTags;
	$text = substr($text, 0, $Newsvane::Converter::Xml::kMaxText)
		if length $text > $Newsvane::Converter::Xml::kMaxText;
	$text = WithoutHiddenParts($text);
	# As in the reader, a quote opens a value only right after "=".
	$text
		=~ s{(<(/?)([A-Za-z][A-Za-z0-9]*+)(?=[\s/>])(?:[^<>"'=]++|=\s*+"[^"<]*+"|=\s*+'[^'<]*+'|=|["'])*+>)}{
		my $name = lc $3;
		$anyTag || $gHtmlTags{$name} ? ($Newsvane::Converter::Xml::kBlockTags{$name} ? ' ' : '') : $1
	}ge;
	return CleanText(Newsvane::Converter::Xml::DecodeEntities($text));
}

# Removes what is no text: <script> and <style> elements with their content,
# the <head> of a whole page (its title is the page's, not the headline's)
# up to its end or the <body>, comments, and declarations and processing
# instructions (<!DOCTYPE html>, <?php ... ?>). A script or comment left open
# runs to the end; a head left open and without a body is only its tag, and
# so is a script or style written empty (<script/>), whose text is the
# text's after it. One pass from left to right: whatever opens first decides,
# as in HTML.
sub WithoutHiddenParts    # rarely needed
{
	my ($text) = @_;
	return $text if index($text, '<') < 0;
	# Only ASCII letters fold, so the offsets stay those of $text.
	(my $lower = $text) =~ tr/A-Z/a-z/;
	my ($out, $from, %next) = ('', 0);
	while ($lower =~ /<(?:!--|(script|style|head)(?![a-z0-9_\-])|[!?](?=[a-z\[]))/g) {
		my $start = $-[0];
		my $name = $1;
		my $end;
		if (!defined $name) {
			my $comment = substr($lower, $start, 4) eq '<!--';
			$end = index($lower, $comment ? '-->' : '>', pos($lower));
			$end += 2 if $comment && $end >= 0;
		} else {
			# Each search remembers where it found its end, so that many
			# openers without one still cost one pass.
			my $tagEnd = NextIndex($lower, '>', pos($lower), \%next);
			my $close =
				$tagEnd >= 0 && substr($lower, $tagEnd - 1, 1) eq '/'
				? -2
				: NextIndex($lower, "</$name", pos($lower), \%next);
			$close = NextIndex($lower, '<body', pos($lower), \%next)
				if $close == -1 && $name eq 'head';
			if ($close == -2 || ($close < 0 && $name eq 'head')) {
				$end = $tagEnd;
			} elsif (substr($lower, $close, 2) eq '<b') {
				$end = $close - 1;
			} else {
				$end = $close < 0 ? -1 : index($lower, '>', $close);
			}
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
# Where $needle is next found at or after $from, -1 where it is not; the
# answers are kept in %$cache by needle.
sub NextIndex    # rarely needed
{
	my ($text, $needle, $from, $cache) = @_;
	my $at = $cache->{$needle};
	if (!defined $at || ($at >= 0 && $at < $from)) {
		$at = $cache->{$needle} = index($text, $needle, $from);
	}
	return $at;
}

sub CleanText
{
	my ($text) = @_;
	return '' unless defined $text;
	$text = substr($text, 0, $Newsvane::Converter::Xml::kMaxText)
		if length $text > $Newsvane::Converter::Xml::kMaxText;
	$text =~ tr/\x{200B}\x{200C}\x{200D}\x{2060}\x{FEFF}//d;
	$text =~ s/[\x00-\x20\x7F-\x9F\x{2028}\x{2029}]+/ /g;
	return Newsvane::Converter::Url::Trim($text);
}

sub Rel
{
	my ($link) = @_;
	my $rel = lc Newsvane::Converter::Url::Trim($link->{a}{rel} // '');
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
	my @links = grep { Newsvane::Converter::Xml::IsFeedElement($_) }
		Newsvane::Converter::Xml::Children($element, 'link');
	my @withHref = grep { Newsvane::Converter::Url::Trim($_->{a}{href} // '') ne '' } @links;
	my @alternates = grep { Rel($_) eq 'alternate' } @withHref;
	my ($html) = grep { ($_->{a}{type} // '') =~ /html/i } @alternates;
	my $alternate = $html // $alternates[0];
	return (Newsvane::Converter::Url::Trim($alternate->{a}{href}), $alternate)
		if $atom && $alternate;

	for my $link (grep { !defined $_->{a}{href} } @links) {
		my $text = Newsvane::Converter::Url::Trim(Newsvane::Converter::Xml::TextOf($link));
		return ($text, $link) if $text ne '';
	}
	return OtherLinkOf($element, $item, $alternate, @withHref);
}

sub OtherLinkOf    # rarely needed
{
	my ($element, $item, $alternate, @withHref) = @_;
	return (Newsvane::Converter::Url::Trim($alternate->{a}{href}), $alternate) if $alternate;
	my ($other) = grep { Rel($_) ne 'self' } @withHref;
	($other) = @withHref if !$other && $item;
	return (Newsvane::Converter::Url::Trim($other->{a}{href}), $other) if $other;
	for my $guid (grep { Newsvane::Converter::Xml::IsFeedElement($_) }
		Newsvane::Converter::Xml::Children($element, 'guid'))
	{
		next if lc($guid->{a}{ispermalink} // 'true') eq 'false';
		my $text = Newsvane::Converter::Url::Trim(Newsvane::Converter::Xml::TextOf($guid));
		return ($text, $guid) if $text =~ m{\Ahttps?://}i;
	}
	my $about = Newsvane::Converter::Url::Trim($element->{a}{'rdf:about'} // '');
	return ($about, undef) if $about =~ m{\Ahttps?://}i;
	return ('', undef);
}

sub ItemLink
{
	my ($item, $base) = @_;
	my ($link, $element) = LinkOf($item, 1);
	return '' if $link eq '' || length $link > $Newsvane::Converter::Xml::kMaxText;
	$link =~ tr/\t\r\n//d;
	$link = Newsvane::Converter::Url::ResolveUrl($link, LinkBase($element, $base));
	return Newsvane::Converter::Url::IsAbsolute($link) ? $link : '';
}

# The first date that reads, in order of preference: the dates an item was
# published (RSS pubDate, Atom published, Atom 0.3 issued, Dublin Core date,
# created) before the dates it was updated. Each is a single value: where an
# item repeats one, its first counts and the repeats are not read, as for
# every other field, even when the first does not read.
sub ItemDate
{
	my ($item) = @_;
	my @order = qw(pubdate published issued date created updated modified);
	my %rank = map { $order[$_] => $_ } 0 .. $#order;
	my %seen;
	my @dates = sort { $rank{$a->{l}} <=> $rank{$b->{l}} }
		grep { !$seen{$_->{k}}++ } Newsvane::Converter::Xml::Children($item, @order);
	for my $element (@dates) {
		my $date =
			Newsvane::Converter::Dates::ParseDate(Newsvane::Converter::Xml::TextOf($element));
		return $date if defined $date;
	}
	return undef;
}

1;

__END__

=head1 NAME

Newsvane::Converter::Items - the headline lines of a feed

=head1 DESCRIPTION

Finds the channel and the items of RSS 0.9x, 1.0 and 2.0 and of Atom 0.3 and
1.0 in the tree that L<Newsvane::Converter::Xml> builds, and makes one line
"source~date~headline~link" for each item that has a title and a link. Every
field is cleaned of control characters and "~" and capped (source 300
characters, headline 1,000, link 4,096 characters and bytes); one feed writes
at most 2 MiB.

=head1 FUNCTIONS

=over

=item Convert($root, \%headers)

The headline lines of the feed as UTF-8 bytes, each ended by CR LF. The
source is the feed's title, else the host of its address; a relative link is
resolved against the xml:base around the item, the feed's own link, its
"self" link, then the Content-Location header; an item without a date that
reads is dated today.

=back

=cut
