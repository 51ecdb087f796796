package Newsvane::Converter::Xml;

# XML: a forgiving tree builder, the references of XML and HTML, and the
# questions the items ask of the tree.
#
# The markup is scanned as UTF-8 bytes, with ASCII classes; the pieces of text
# are turned back into characters one by one.

use strict;
use Newsvane::Converter::Encoding ();

my $kMaxDepth = 256;
my $kMaxElements = 300000;
# The most text taken from one element; every field is far shorter.
our $kMaxText = 65536;

# Elements that break a line of text: their text is kept apart from its
# neighbours ("<p>One</p><p>Two</p>" reads "One Two").
our %kBlockTags = map { $_ => 1 } qw(address article aside blockquote br dd div dl dt figcaption
	figure footer form h1 h2 h3 h4 h5 h6 header hr li main nav ol p pre section table tbody td
	tfoot th thead tr ul);

my $kNoAttributes = {};

# The text constructs of Atom and RSS: a stray end tag of one of these
# (<title type="xhtml"><div>…</div></subtitle>) closes the one left open,
# which would otherwise hold the rest of the feed as its text.
my %kTextConstructs = map { $_ => 1 }
	qw(title subtitle summary content rights tagline copyright info
	description);
# The key of %open that counts the text constructs open.
my $kOpenText = "\0text";

my %kXmlEntities = (amp => 38, lt => 60, gt => 62, quot => 34, apos => 39);

# Namespace prefixes of the document last parsed (lower case) and what each
# stands for.
my %gNamespaces;
my %gKinds;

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
	# The namespaces are the document's own.
	%gNamespaces = ();
	%gKinds = ();
	# Stray control characters are not allowed in XML and are never content.
	$text =~ tr/\x00-\x08\x0B\x0C\x0E-\x1F\x7F\x{FEFF}\x{FFFE}\x{FFFF}//d;
	# The scan works on UTF-8 bytes: character offsets into a long wide string
	# cost a walk from a cached position each, which grows quadratic on markup
	# made of many small pieces. Every byte of the markup itself is ASCII, and
	# the pieces of text are turned back into characters one by one.
	utf8::encode($text);
	my $root = {k => '#document', p => '', l => '#document', a => {}, c => []};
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
			my $piece = substr($text, $textStart);
			utf8::decode($piece);
			AddText($stack[-1], DecodeEntities($piece));
			last;
		}
		# A "<" before anything but a name, "/", "!" or "?" is text ("a < b").
		my $second = substr($text, $lt + 1, 1);
		if ($second !~ /\A[A-Za-z_\/!?\x80-\xFF]/) {
			$pos = $lt + 1;
			next;
		}
		# (Characters written out: this runs for every piece of text.)
		if ($lt > $textStart) {
			my $piece = substr($text, $textStart, $lt - $textStart);
			utf8::decode($piece);
			AddText($stack[-1], DecodeEntities($piece));
		}
		$pos = $textStart = $lt;
		my $after = $second eq '!'
			|| $second eq '?' ? SkipDeclaration($text, $pos, $stack[-1], \%next) : -1;
		if ($after >= 0) {
			$pos = $after;
		} else {
			my $end = TagEnd($text, $pos, \%next);
			if ($end >= 0
				&& AddTag(\@stack, \%open, substr($text, $pos + 1, $end - $pos - 1), \$elements))
			{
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
	# (NextIndex written out: this runs for every tag.)
	my $gt = $next->{'>'};
	$gt = $next->{'>'} = index($text, '>', $pos + 1) if !defined $gt || ($gt >= 0 && $gt <= $pos);
	return -1 if $gt < 0;
	pos($text) = $pos + 1;
	while ($text =~ /\G[^"'<>]*+(["'<>])/gc) {
		my $char = $1;
		return pos($text) - 1 if $char eq '>';
		return -1 if $char eq '<';
		# A quote opens a value only right after "=": one inside an
		# unquoted value (href=http://h.example/") is part of it, as in HTML.
		# The blanks walked back over lie between this quote and the last.
		my $at = pos($text) - 2;
		$at-- while $at > $pos && index(" \t\r\n", substr($text, $at, 1)) >= 0;
		next if substr($text, $at, 1) ne '=';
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
		utf8::decode(my $key = $1);
		$key = lc $key;
		$key = OpenTextConstruct($stack, $key)
			if !$open->{$key} && $open->{$kOpenText} && $kTextConstructs{$key =~ s/\A.*://r};
		CloseElement($stack, $open, $key);
		return 1;
	}
	return 1 if substr($tag, 0, 1) eq '!';
	return 0 unless $tag =~ /\A([A-Za-z_\x80-\xFF][-\w.:\x80-\xFF]*+)(?:[ \t\r\n\/]|\z)/;
	utf8::decode(my $name = $1);
	my $attributes = substr($tag, length $1);
	my $empty = $attributes =~ s/\/[ \t\r\n]*+\z//;
	return 1 if ++$$elements > $kMaxElements;
	# Most tags have no attributes; they share one empty set, never written.
	# The prefix ends at the first colon, the local name begins after the
	# last.
	my $key = lc $name;
	my $colon = rindex($key, ':');
	my $element = {
		k => $key,
		p => $colon < 0 ? '' : substr($key, 0, index($key, ':')),
		l => $colon < 0 ? $key : substr($key, $colon + 1),
		a => $attributes =~ /[^ \t\r\n]/ ? ParseAttributes($attributes) : $kNoAttributes,
		c => [],
	};
	if ($element->{l} eq 'link') {
		# Links never hold links: one left open (<link rel="alternate">, as
		# HTML writes its empty links) ends where the next begins, and one
		# with an address holds nothing at all, so that neither makes the
		# links after it its own and hides them from the entry.
		CloseElement($stack, $open, $stack->[-1]{k}) if $stack->[-1]{l} eq 'link';
		$empty ||= defined $element->{a}{href};
	}
	push @{$stack->[-1]{c}}, $element;
	if (!$empty && @$stack <= $kMaxDepth) {
		push @$stack, $element;
		$open->{$element->{k}}++;
		$open->{$kOpenText}++ if $kTextConstructs{$element->{l}};
	}
	return 1;
}

# The name of the innermost open text construct, which the stray end tag of
# another closes. Every element walked past is closed with it.
sub OpenTextConstruct    # rarely needed
{
	my ($stack) = @_;
	my $at = $#$stack;
	$at-- until $kTextConstructs{$stack->[$at]{l}};
	return $stack->[$at]{k};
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
sub SkipDoctype    # rarely needed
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
		$open->{$kOpenText}-- if $kTextConstructs{$element->{l}};
		return if $element->{k} eq $key;
	}
	return;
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
	return;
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
		utf8::decode(my $name = $1);
		$name = lc $name;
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
		utf8::decode($value);
		$attributes{$name} = DecodeEntities($value);
		$gNamespaces{substr($name, 6)} //= $attributes{$name} if substr($name, 0, 6) eq 'xmlns:';
	}
	return \%attributes;
}

# Decodes character and entity references; a bare "&" or an unknown name stays
# as written. Runs of numeric references are taken together, as they may be
# the bytes of one UTF-8 character each written as a reference of its own;
# so are runs that mix in named ones, a few dozen at a time (a character is
# at most four). The five names of XML never stand for a byte of another
# character, and "&amp;" comes in floods: they are read one by one.
sub DecodeEntities
{
	my ($text) = @_;
	return index($text, '&') < 0 ? $text : DecodeReferences($text);
}

sub DecodeReferences    # rarely needed
{
	my ($text) = @_;
	# A loop rather than one s///ge: a substitution keeps the temporaries of
	# every replacement until it ends, some 80 bytes for each reference, which
	# made a title of millions of "&amp;" cost gigabytes.
	# The text between references is taken by the match itself: offsets into
	# a string of wide characters would each cost a walk along it.
	my $out = '';
	pos($text) = 0;
	while ($text
		=~ /\G([^&]*+)(?:&(amp|lt|gt|quot|apos);|((?:&#(?:[0-9]{1,8}|[xX][0-9A-Fa-f]{1,8});)++(?!&(?!(?:amp|lt|gt|quot|apos);)[A-Za-z]))|((?:&(?:#[0-9]{1,8}|#[xX][0-9A-Fa-f]{1,8}|(?!(?:amp|lt|gt|quot|apos);)[A-Za-z][A-Za-z0-9]{1,31});){2,64})|&([A-Za-z][A-Za-z0-9]{1,31});|(&))/gc
		)
	{
		$out .= $1;
		$out .=
			  defined $2 ? chr $kXmlEntities{$2}
			: defined $3 ? NumericReferences($3)
			: defined $4 ? NumericReferences($4)
			: defined $5 ? NamedEntity($5)
			: $6;
	}
	return $out . substr($text, pos($text) // 0);
}

# A run of numeric references whose numbers are the bytes of UTF-8 characters
# ("&#226;&#128;&#166;", encoded twice on the way) stands for those characters;
# the numbers of windows-1252 characters count as their bytes, as text read
# as windows-1252 on the way gives them ("&#226;&#8364;&#166;"). Named
# references count by their numbers, as HTML escaping of the same mistake
# writes them ("&acirc;&#128;&brvbar;"); a name HTML lacks stays as written.
sub NumericReferences    # rarely needed
{
	my ($run) = @_;
	my @codes = map { /\A#[xX](.+)\z/ ? hex $1 : /\A#(.+)\z/ ? $1 + 0 : NamedCode($_) // "&$_;" }
		$run =~ /&([^;]+);/g;
	return EntityText($codes[0]) if @codes == 1;
	my @bytes = map {
			  /[^0-9]/ ? -1
			: $_ <= 0xFF ? $_
			: Newsvane::Converter::Encoding::Cp1252Byte($_)
			// -1
	} @codes;
	my $out = '';
	for (my $i = 0; $i < @codes; $i++) {
		my $length = Utf8Length(\@bytes, $i);
		if ($length > 1) {
			my $sequence = pack 'C*', @bytes[$i .. $i + $length - 1];
			utf8::decode($sequence);
			$out .= $sequence;
			$i += $length - 1;
		} elsif ($codes[$i] =~ /[^0-9]/) {
			$out .= $codes[$i];
		} else {
			$out .= EntityText($codes[$i]);
		}
	}
	return $out;
}

# The length of the well-formed UTF-8 sequence of two or more bytes that
# begins at $at, or 0.
sub Utf8Length    # rarely needed
{
	my ($bytes, $at) = @_;
	my $lead = $bytes->[$at];
	my ($length, $low, $high) =
		  $lead >= 0xC2 && $lead <= 0xDF ? (2, 0x80, 0xBF)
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

sub EntityText    # rarely needed
{
	my ($code) = @_;
	# References to 0x80-0x9F mean windows-1252 characters in practice.
	return Newsvane::Converter::Encoding::RepairC1(chr $code) if $code >= 0x80 && $code <= 0x9F;
	return ' ' if $code == 0x09 || $code == 0x0A || $code == 0x0D;
	return '' if $code < 0x20 || $code == 0x7F;
	return "\x{FFFD}"
		if $code > 0x10FFFF
		|| ($code >= 0xD800 && $code <= 0xDFFF)
		|| $code == 0xFFFE
		|| $code == 0xFFFF;
	return pack 'U', $code;
}

# The five names of XML and every name of HTML 4: feeds use the HTML names all
# the time although XML does not define them.
sub NamedEntity    # rarely needed
{
	my ($name) = @_;
	my $code = NamedCode($name);
	return defined $code ? pack('U', $code) : "&$name;";
}

sub NamedCode    # rarely needed
{
	my ($name) = @_;
	my $code = $kXmlEntities{$name} // HtmlEntities()->{$name};
	# &AMP; and its kin are HTML too.
	$code //= $kXmlEntities{lc $name} if length $name <= 4;
	return $code;
}

my $gHtmlEntities;
sub HtmlEntities    # rarely needed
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

	for my $name (
		qw(Alpha Beta Gamma Delta Epsilon Zeta Eta Theta Iota Kappa Lambda Mu Nu Xi
		Omicron Pi Rho - Sigma Tau Upsilon Phi Chi Psi Omega)
		)
	{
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

sub KindOfNamespace    # rarely needed
{
	my ($prefix, $uri) = @_;
	if ($uri eq '') {
		return 'feed' if $prefix eq 'atom' || $prefix eq 'rss';
		return 'dc' if $prefix eq 'dc' || $prefix eq 'dcterms';
		return 'media' if $prefix eq 'media';
		return 'other';
	}
	$uri =~ s{\A\s*(?:https?://)?}{};
	return 'feed'
		if $uri
		=~ m{\A(?:www\.w3\.org/2005/atom|purl\.org/atom/ns#|purl\.org/rss/|purl\.org/net/rss1\.1|(?:my|channel)\.netscape\.com/rdf/simple/|backend\.userland\.com/rss|blogs\.law\.harvard\.edu/tech/rss)};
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
1;

__END__

=head1 NAME

Newsvane::Converter::Xml - the forgiving XML reader of the feed converter

=head1 DESCRIPTION

Builds a tree of hashes from feed markup as real feeds write it: unclosed and
mismatched tags, a bare "&" or "<", HTML inside elements, junk before the
root, names in any case. It never expands an entity declared in a document
type and never fetches anything; it reads at most 300,000 elements and nests
at most 256 levels, and runs in time linear in its input.

An element is C<< { k => name, p => prefix, l => local name, a => { attributes },
c => [ children ] } >>, names in lower case; a child is an element or a text
string.

=head1 FUNCTIONS

=over

=item ParseXml($text)

The root of the tree of the document (perl text). Notes the namespace
declarations that C<NamespaceKind> answers from, for this document.

=item DecodeEntities($text)

The text with character references and the named entities of XML and HTML 4
decoded; a bare "&" or an unknown name stays as written. Runs of numeric
references that are the bytes of UTF-8 characters are read as those.

=item TextOf($element)

The text content of an element, in document order, up to C<$kMaxText>
characters; scripts and style sheets are no text.

=item Children($element, @localNames)

The direct child elements with one of those local names.

=item NamespaceKind($prefix)

"feed", "dc", "media" or "other": what the prefix stands for in the document
last parsed, or by its usual meaning when the document does not declare it.

=item IsFeedElement($element, @localNames)

True for an element of RSS or Atom, with one of the local names if given.

=back

=head1 VARIABLES

C<$kMaxText>, the most text taken from one element; C<%kBlockTags>, the HTML
elements that break a line of text.

=cut
