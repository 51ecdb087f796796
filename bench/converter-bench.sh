#!/bin/sh
# Benchmarks the shipped feed converter, the one file that the build writes from
# converter/ (build/Services/rss.pl), run the way the fetch cycle runs it
# (perl rss.pl < download > headlines), and prints these tables:
#
#   start-up     perl rss.pl on a feed of one channel and one item, against
#                perl -e 1, interleaved in the same run (medians); the
#                converter runs once per service in every cycle, so its
#                start-up is paid thirty times over, and on such a feed it is
#                nearly all perl compiling the script. Goal: at most 2 ms
#                more. An empty download, which ends before anything is
#                compiled, is shown beside it. The load of the machine is
#                printed with it, as it moves these figures.
#   5 MB feed    a 5 MiB feed made of the items of the largest captured feed.
#                Goal: at least 8 MiB/s.
#   shared feeds every captured feed of tests/data/feeds, one run each.
#   linear time  hostile inputs that made the converter quadratic (or worse),
#                each at 1 MiB and at 4 MiB: the larger must take at most
#                $BOUND seconds and at most $RATIO times the smaller (a
#                linear converter takes about 4 times as long; a quadratic one
#                16 times). Every output line must be well formed.
#   bombs        small compressed downloads that unpack to far more than a
#                download may hold (16 MiB), and ones that unpack to just
#                under it: each must stay within a converter's share of the
#                fetch cycle ($SHARE seconds) and its memory limit ($MEMORY
#                MiB, the peak sampled from /proc), and those over the cap
#                must stop there (exit status 3, no output). Before the cap,
#                71 KB of gzip cost 80 s and 100 KB cost 1.4 GB.
#
# The reference: Python's feedparser parses the same bytes (the 5 MB feed and
# every captured feed), timed inside one python process so that its own
# start-up is not counted against it (it is shown apart), and both
# throughputs are printed with their ratio. The set-up below installs Debian's
# python3-feedparser where it is missing and apt-get can (as root); the
# converter's tests never need it.
#
# Usage: bench/converter-bench.sh [section ...]   (startup, big, feeds, linear,
# bombs)
# Environment: CONVERTER (default build/Services/rss.pl), FEEDS
# (tests/data/feeds), RUNS (start-up runs of each command, 200), TIMEOUT
# (seconds before a run is killed, 60), BOUND (10), RATIO (8), SHARE (30),
# MEMORY (1024). Exits 1 when a goal is missed.
set -eu
ROOT=$(cd "$(dirname "$0")/.." && pwd)
export CONVERTER="${CONVERTER:-$ROOT/build/Services/rss.pl}"
[ -f "$CONVERTER" ] || { echo "no converter at $CONVERTER; build first, or set CONVERTER" >&2; exit 1; }
export FEEDS="${FEEDS:-$ROOT/tests/data/feeds}"
export RUNS="${RUNS:-200}" TIMEOUT="${TIMEOUT:-60}" BOUND="${BOUND:-10}" RATIO="${RATIO:-8}"
export SHARE="${SHARE:-30}" MEMORY="${MEMORY:-1024}"
# The python that has feedparser: the one on the path, else Debian's own
# (which the package installs into, whatever python the path names first).
find_feedparser() {
	for python in python3 /usr/bin/python3; do
		if "$python" -c 'import feedparser' 2>/dev/null; then
			echo "$python"
			return 0
		fi
	done
	return 1
}
PYTHON_FEEDPARSER=$(find_feedparser || true)
if [ -z "$PYTHON_FEEDPARSER" ] && [ "$(id -u)" = 0 ] && command -v apt-get >/dev/null; then
	echo "converter-bench: installing python3-feedparser for the comparison" >&2
	DEBIAN_FRONTEND=noninteractive apt-get install -y -q python3-feedparser >/dev/null 2>&1 \
		|| { apt-get update -q >/dev/null 2>&1 \
			&& DEBIAN_FRONTEND=noninteractive apt-get install -y -q python3-feedparser >/dev/null 2>&1; } \
		|| true
	PYTHON_FEEDPARSER=$(find_feedparser || true)
fi
export PYTHON_FEEDPARSER
exec perl -x "$0" "$@"

#!perl
use strict;
use warnings;
use File::Temp qw(tempdir);
use POSIX ();
use Time::HiRes qw(time);

my $converter = $ENV{CONVERTER};
my $dir = tempdir(CLEANUP => 1);
my $failed = 0;
my @sections = @ARGV ? @ARGV : qw(startup big feeds linear bombs);
my %run = map { $_ => 1 } @sections;


# Runs a command with standard input from a file and standard output to a
# file; returns the wall time in seconds, or undef when it was killed after
# $TIMEOUT seconds.
sub Timed
{
	my ($input, $output, @command) = @_;
	my $start = time;
	my $pid = fork // die "fork: $!";
	if ($pid == 0) {
		open STDIN, '<', $input or POSIX::_exit(127);
		open STDOUT, '>', $output or POSIX::_exit(127);
		open STDERR, '>>', "$dir/stderr" or POSIX::_exit(127);
		exec @command or POSIX::_exit(127);
	}
	local $SIG{ALRM} = sub { kill 'KILL', $pid };
	alarm $ENV{TIMEOUT};
	waitpid($pid, 0);
	my $status = $?;
	alarm 0;
	my $elapsed = time - $start;
	return $status == 0 ? $elapsed : undef;
}

sub Median
{
	my @sorted = sort { $a <=> $b } @_;
	return $sorted[@sorted / 2];
}

sub WriteFile
{
	my ($path, $data) = @_;
	open my $file, '>', $path or die "$path: $!";
	binmode $file;
	print $file $data;
	close $file;
}

sub ReadFile
{
	my ($path) = @_;
	open my $file, '<', $path or die "$path: $!";
	binmode $file;
	local $/;
	my $data = <$file>;
	return $data // '';
}

sub Response
{
	my ($body) = @_;
	return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Length: "
		. length($body) . "\r\n\r\n" . $body;
}

sub Load
{
	open my $file, '<', '/proc/loadavg' or return 'unknown';
	my ($one, $five) = split ' ', scalar <$file>;
	my $cores = () = ReadFile('/proc/cpuinfo') =~ /^processor\s*:/mg;
	return "load average $one (1 min), $five (5 min) on $cores cores";
}

sub StartUp
{
	print "== start-up: median of $ENV{RUNS} runs each, interleaved (" . Load() . ")\n";
	WriteFile("$dir/tiny", Response('<rss><channel><title>T</title><item><title>x</title>'
		. '<link>http://t.example/</link><pubDate>Mon, 02 Jan 2006 15:04:05 GMT</pubDate>'
		. '</item></channel></rss>'));
	my (@bare, @converter, @empty);
	for (1 .. $ENV{RUNS}) {
		push @bare, Timed('/dev/null', '/dev/null', 'perl', '-e', '1');
		push @converter, Timed("$dir/tiny", '/dev/null', 'perl', $converter);
		push @empty, Timed('/dev/null', '/dev/null', 'perl', $converter);
	}
	my ($bare, $own, $empty) = map { Median(@$_) * 1000 } \@bare, \@converter, \@empty;
	my $extra = $own - $bare;
	my $verdict = $extra <= 2 ? 'ok' : 'MISSED';
	$failed = 1 if $extra > 2;
	printf "%-32s %8.2f ms\n%-32s %8.2f ms\n%-32s %8.2f ms   (goal <= 2 ms: %s)\n", 'perl -e 1', $bare,
		'perl rss.pl < one-item feed', $own, 'difference', $extra, $verdict;
	printf "%-32s %8.2f ms   (%.2f ms more than perl -e 1; ends before compiling)\n",
		'perl rss.pl < /dev/null', $empty, $empty - $bare;
}

# Feedparser's time for each body, parsed in one python process (best of
# three, with the title, link and date of every entry asked for, as the
# converter writes them), and the start-up of that process.
sub FeedparserTimes
{
	my (@paths) = @_;
	return () unless $ENV{PYTHON_FEEDPARSER};
	my $script = join "\n", 'import sys, time', 't0 = time.perf_counter()', 'import feedparser',
		'print("startup", time.perf_counter() - t0)', 'for path in sys.argv[1:]:',
		'    data = open(path, "rb").read()', '    best = None', '    for _ in range(3):',
		'        t = time.perf_counter()', '        d = feedparser.parse(data)',
		'        [(e.get("title"), e.get("link"), e.get("published_parsed")) for e in d.entries]',
		'        t = time.perf_counter() - t', '        best = t if best is None or t < best else best',
		'    print("feed", best, len(d.entries))';
	open my $pipe, '-|', $ENV{PYTHON_FEEDPARSER}, '-c', $script, @paths or die "python: $!";
	my ($startup, @times);
	while (<$pipe>) {
		$startup = $1 if /^startup (\S+)/;
		push @times, [$1, $2] if /^feed (\S+) (\d+)/;
	}
	close $pipe;
	return @times == @paths ? ($startup, @times) : ();
}

# Times the converter (best of three) on a body, run as the fetch cycle runs
# it, one process each.
sub ConverterRun
{
	my ($body) = @_;
	my $input = "$dir/input";
	WriteFile($input, Response($body));
	my @times = map { Timed($input, "$dir/out", 'perl', $converter) } 1 .. 3;
	my $ours = (sort { $a <=> $b } map { $_ // 1e9 } @times)[0];
	my $lines = () = ReadFile("$dir/out") =~ /\r\n/g;
	return ($ours, $lines);
}

sub MiB
{
	my ($bytes, $seconds) = @_;
	return $bytes / 1048576 / ($seconds || 1e-9);
}

sub BigFeed
{
	print "\n== 5 MB feed (the items of the largest captured feed, over and over)\n";
	my ($largest) = sort { -s $b <=> -s $a } grep { !/MANIFEST/ } glob "$ENV{FEEDS}/*.*";
	my $feed = ReadFile($largest);
	my ($head) = $feed =~ m{\A(.*?)<item[ >]}s or die "no items in $largest\n";
	my @items = $feed =~ m{(<item[ >].*?</item>)}gs;
	my $body = $head;
	for (my $i = 0; length($body) < 5 * 1024 * 1024; $i++) {
		$body .= $items[$i % @items];
	}
	$body .= "</channel></rss>\n";
	my ($time, $lines) = ConverterRun($body);
	my $speed = MiB(length $body, $time);
	my $verdict = $speed >= 8 ? 'ok' : 'MISSED';
	$failed = 1 if $speed < 8;
	printf "%.2f MiB, %d lines: %8.3f s (%.1f MiB/s; goal >= 8 MiB/s: %s)\n", length($body) / 1048576,
		$lines, $time, $speed, $verdict;
	WriteFile("$dir/big", $body);
	my ($startup, $theirs) = FeedparserTimes("$dir/big");
	if ($theirs) {
		printf "feedparser: %d entries: %8.3f s (%.1f MiB/s); the converter is %.1f times as fast\n",
			$theirs->[1], $theirs->[0], MiB(length $body, $theirs->[0]), $theirs->[0] / $time;
	} else {
		print "feedparser: not installed; no comparison\n";
	}
}

sub SharedFeeds
{
	print "\n== shared feeds: the converter one process each, as the fetch cycle runs it"
		. " (best of three); feedparser in one process\n";
	my @paths = grep { !/MANIFEST/ } sort glob "$ENV{FEEDS}/*.*";
	my ($startup, @theirs) = FeedparserTimes(@paths);
	my ($bytes, $ours, $theirs) = (0, 0, 0);
	printf "%-52s %8s %6s %9s %6s %9s\n", 'feed', 'bytes', 'lines', 'rss.pl', 'items', 'feedparser';
	for my $i (0 .. $#paths) {
		my $body = ReadFile($paths[$i]);
		my ($time, $lines) = ConverterRun($body);
		$bytes += length $body;
		$ours += $time;
		my $name = $paths[$i] =~ s{.*/}{}r;
		my $reference = $theirs[$i] ? sprintf('%6d %8.3fs', $theirs[$i][1], $theirs[$i][0]) : '';
		$theirs += $theirs[$i][0] if $theirs[$i];
		printf "%-52s %8d %6d %8.3fs %s\n", $name, length $body, $lines, $time, $reference;
	}
	printf "all: %.2f MiB; the converter %.3f s (%.2f MiB/s, its start-up included)\n", $bytes / 1048576,
		$ours, MiB($bytes, $ours);
	if (@theirs) {
		printf "feedparser %.3f s (%.2f MiB/s, without its start-up of %.0f ms); ratio of the"
			. " throughputs, the converter's to feedparser's: %.2f\n",
			$theirs, MiB($bytes, $theirs), $startup * 1000, $theirs / $ours;
	} else {
		print "feedparser: not installed; no comparison\n";
	}
}

# --- Inputs that made the converter slow ------------------------------------

sub Repeat
{
	my ($piece, $size) = @_;
	return $piece x int($size / length($piece) + 1);
}

sub Items
{
	my ($size, $link) = @_;
	return Repeat("<item><title>Headline</title><link>$link</link></item>", $size);
}

my @kInputs = (
	['long channel link, relative item links', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><link>http://h.example/" . ('a' x ($n / 2))
			. "</link>" . Items($n / 2, 'x') . "</channel></rss>");
	}],
	['4,000-character channel link, relative links', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><link>http://h.example/" . ('a' x 4000)
			. "/</link>" . Items($n, 'x') . "</channel></rss>");
	}],
	['long xml:base, relative item links', sub {
		my ($n) = @_;
		Response("<feed xmlns=\"http://www.w3.org/2005/Atom\" xml:base=\"http://h.example/"
			. ('b' x ($n / 2)) . "\"><title>T</title>"
			. Repeat('<entry><title>E</title><link href="x"/></entry>', $n / 2) . "</feed>");
	}],
	['element name ending in ":"', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><" . ('a' x $n) . ":/>" . Items(1000, 'http://h.example/')
			. "</channel></rss>");
	}],
	['names of many colons', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title>" . Repeat('<a' . (':' x 200) . 'b/>', $n)
			. Items(1000, 'http://h.example/') . "</channel></rss>");
	}],
	['unmatched end tags under a deep stack', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title>" . ('<d>' x 250) . Repeat('</x>', $n)
			. "</channel></rss>");
	}],
	['interim responses before the final one', sub {
		my ($n) = @_;
		Repeat("HTTP/1.1 100 Continue\r\n\r\n", $n) . Response(Items(1000, 'http://h.example/'));
	}],
	['one header line repeated', sub {
		my ($n) = @_;
		"HTTP/1.1 200 OK\r\n" . Repeat("Content-Type: text/xml\r\n", $n) . "\r\n"
			. Items(1000, 'http://h.example/');
	}],
	['huge channel title on every line', sub {
		my ($n) = @_;
		Response("<rss><channel><title>" . ('T' x 65536) . "</title>"
			. Items($n, 'http://h.example/') . "</channel></rss>");
	}],
	['stray "<", quotes, comments', sub {
		my ($n) = @_;
		Response(Repeat('<a b="', $n / 4) . Repeat("<!x", $n / 4) . Repeat("<a '", $n / 4)
			. Repeat('<!--', $n / 4));
	}],
	['script and comment openers in titles', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title>"
			. Repeat('<item><title>' . ('&lt;script&gt;&lt;!--&lt;style ' x 2000)
				. '</title><link>http://h.example/</link></item>', $n) . "</channel></rss>");
	}],
	['tags with unclosed quotes in titles', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title>"
			. Repeat('<item><title>' . ('&lt;b title="x &lt;i \'' x 2000)
				. '</title><link>http://h.example/</link></item>', $n) . "</channel></rss>");
	}],
	['runs of numeric references', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><item><title>"
			. Repeat('&#226;&#128;&#166;&#195;', $n) . "</title><link>http://h.example/</link></item>"
			. "</channel></rss>");
	}],
	['deep nesting', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title>" . Repeat('<d>', $n) . "</channel></rss>");
	}],
	['dot segments in a link', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><item><title>x</title><link>http://h.example/"
			. Repeat('../', $n) . "</link></item></channel></rss>");
	}],
	['many attributes in one tag', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T</title><item " . Repeat('a="1" ', $n)
			. "><title>x</title><link>http://h.example/</link></item></channel></rss>");
	}],
	['white space in every field', sub {
		my ($n) = @_;
		Response("<rss><channel><title>T" . (' ' x ($n / 3)) . "x</title><item><title>"
			. ("\t" x ($n / 3)) . "x</title><link>http://h.example/" . ("\n" x ($n / 3))
			. "</link><pubDate>" . ('1 ' x 1000) . "</pubDate></item></channel></rss>");
	}],
	['many tiny chunks', sub {
		my ($n) = @_;
		my $body = Items($n / 8, 'http://h.example/');
		"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n"
			. join('', map { "1\r\n$_\r\n" } split //, $body) . "0\r\n\r\n";
	}],
);

# The reasons an output is not a headline file the ticker reads right, or ''.
sub LineFaults
{
	my ($out) = @_;
	my @faults;
	push @faults, 'no CR LF at the end' if $out ne '' && $out !~ /\r\n\z/;
	for my $line (split /\r\n/, $out) {
		my @fields = split /~/, $line, -1;
		push @faults, 'fields' if @fields != 4 || grep { $_ eq '' } @fields;
		push @faults, 'date' if ($fields[1] // '') !~ /\A[0-9]{4}-[0-9]{2}-[0-9]{2}\z/;
		my $text = $line;
		push @faults, 'UTF-8' unless utf8::decode($text);
		push @faults, 'control' if $text =~ /[\x00-\x1F\x7F-\x9F]/;
		last if @faults;
	}
	return join ', ', @faults;
}

sub LinearTime
{
	print "\n== linear time: each input at 1 MiB and 4 MiB (bound $ENV{BOUND} s, ratio <= $ENV{RATIO})\n";
	printf "%-42s %9s %9s %6s %10s  %s\n", 'input', '1 MiB', '4 MiB', 'ratio', 'output', 'verdict';
	for my $entry (@kInputs) {
		my ($name, $make) = @$entry;
		my (@times, $out);
		for my $size (1048576, 4 * 1048576) {
			WriteFile("$dir/input", $make->($size));
			push @times, Timed("$dir/input", "$dir/out", 'perl', $converter);
			$out = ReadFile("$dir/out");
		}
		my ($small, $large) = @times;
		my $ratio = defined $small && defined $large ? $large / ($small || 1e-3) : undef;
		my @faults;
		push @faults, 'killed' unless defined $large;
		push @faults, 'slow' if defined $large && $large > $ENV{BOUND};
		push @faults, 'not linear' if defined $ratio && $ratio > $ENV{RATIO} && $large > 0.2;
		push @faults, 'output too large' if length($out) > 2 * 1048576;
		my $lines = defined $large ? LineFaults($out) : '';
		push @faults, "lines: $lines" if $lines ne '';
		$failed = 1 if @faults;
		my $shown = sub { defined $_[0] ? sprintf('%8.3fs', $_[0]) : sprintf('>%6ds', $ENV{TIMEOUT}) };
		printf "%-42s %9s %9s %6s %9dB  %s\n", $name, $shown->($small), $shown->($large),
			defined $ratio ? sprintf('%.1f', $ratio) : '-', length($out), @faults ? join(', ', @faults) : 'ok';
	}
}

# --- Compressed downloads that unpack to more than a download holds --------

# Runs the converter like Timed, sampling the peak of its resident memory
# (VmHWM) from /proc while it runs; returns the wall time, the processor time,
# the peak in MiB and the exit status (undef when it was killed).
sub Measured
{
	my ($input, $output) = @_;
	my $start = time;
	my @before = times;
	my $pid = fork // die "fork: $!";
	if ($pid == 0) {
		open STDIN, '<', $input or POSIX::_exit(127);
		open STDOUT, '>', $output or POSIX::_exit(127);
		open STDERR, '>>', "$dir/stderr" or POSIX::_exit(127);
		exec 'perl', $converter or POSIX::_exit(127);
	}
	my $deadline = $start + $ENV{TIMEOUT};
	my $peak = 0;
	while (waitpid($pid, POSIX::WNOHANG()) == 0) {
		# Until the exec the child is a copy of this process, whose memory
		# is not the converter's.
		my $command = '';
		if (open my $cmdline, '<', "/proc/$pid/cmdline") {
			local $/;
			$command = <$cmdline> // '';
		}
		if (index($command, $converter) >= 0 && open my $status, '<', "/proc/$pid/status") {
			while (<$status>) {
				$peak = $1 if /^VmHWM:\s+(\d+)/ && $1 > $peak;
			}
		}
		kill 'KILL', $pid if time > $deadline;
		select undef, undef, undef, 0.002;
	}
	my $status = $?;
	my @after = times;
	my $cpu = $after[2] + $after[3] - $before[2] - $before[3];
	return (time - $start, $cpu, $peak / 1024, ($status & 127) ? undef : $status >> 8);
}

sub Gzipped
{
	my ($data, $raw) = @_;
	require IO::Compress::Gzip;
	require IO::Compress::Deflate;
	my $packed;
	if ($raw) {
		IO::Compress::Deflate::deflate(\$data, \$packed, -Level => 9) or die 'deflate failed';
	} else {
		IO::Compress::Gzip::gzip(\$data, \$packed, -Level => 9) or die 'gzip failed';
	}
	return $packed;
}

sub CompressedResponse
{
	my ($body, $coding) = @_;
	return "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nContent-Encoding: $coding\r\n"
		. "Content-Length: " . length($body) . "\r\n\r\n" . $body;
}

sub Bombs
{
	print "\n== bombs: small downloads that unpack to much (share $ENV{SHARE} s, memory $ENV{MEMORY} MiB)\n";
	printf "%-40s %9s %9s %9s %9s %5s %9s  %s\n", 'input', 'download', 'wall', 'cpu', 'memory',
		'exit', 'output', 'verdict';
	my $cap = 16 * 1024 * 1024;
	my $head = '<rss><channel><title>T</title>';
	my $item = '<item><title>Kept</title><link>http://h.example/k</link></item>';
	my @bombs = (
		['gzip of 70 MiB of <a>', 'gzip', $head . ('<a>' x (70 * 1048576 / 3)), 1],
		['gzip of 66 MiB of &amp; in a title', 'gzip', $head . '<item><title>'
			. ('&amp;' x (66 * 1048576 / 5)) . '</title><link>http://h.example/</link></item>', 1],
		['deflate of 70 MiB of <a>', 'deflate', $head . ('<a>' x (70 * 1048576 / 3)), 1],
		['gzip of 15.9 MiB of <a>', 'gzip', $head . $item . ('<a>' x int(15.9 * 1048576 / 3)), 0],
		['gzip of 15.9 MiB of &amp; in a title', 'gzip', $head . '<item><title>'
			. ('&amp;' x int(15.9 * 1048576 / 5)) . '</title><link>http://h.example/</link></item>', 0],
	);
	for my $bomb (@bombs) {
		my ($name, $coding, $data, $overCap) = @$bomb;
		my $download = CompressedResponse(Gzipped($data, $coding eq 'deflate'), $coding);
		WriteFile("$dir/input", $download);
		my ($wall, $cpu, $memory, $exit) = Measured("$dir/input", "$dir/out");
		my $out = ReadFile("$dir/out");
		my @faults;
		push @faults, 'killed' unless defined $exit;
		push @faults, 'over its share' if $wall > $ENV{SHARE};
		push @faults, 'over the memory limit' if $memory > $ENV{MEMORY};
		push @faults, 'not stopped at the cap' if $overCap && (($exit // -1) != 3 || $out ne '');
		push @faults, 'failed' if !$overCap && ($exit // -1) != 0;
		my $lines = LineFaults($out);
		push @faults, "lines: $lines" if $lines ne '';
		$failed = 1 if @faults;
		printf "%-40s %8dK %8.2fs %8.2fs %8dM %5s %8dB  %s\n", $name, length($download) / 1024, $wall,
			$cpu, $memory, $exit // '-', length($out), @faults ? join(', ', @faults) : 'ok';
	}
}

# The table of inputs above is set up before the sections run.
StartUp() if $run{startup};
BigFeed() if $run{big};
SharedFeeds() if $run{feeds};
LinearTime() if $run{linear};
Bombs() if $run{bombs};
print $failed ? "\nconverter-bench: goals missed\n" : "\nconverter-bench: all goals met\n";
exit($failed ? 1 : 0);
