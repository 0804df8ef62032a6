#!/usr/bin/perl
# A link with a round trip: a TCP proxy on 127.0.0.1 that holds every byte DELAY_MS before passing it
# on, in each direction (so a round trip through it costs twice that), and keeps the order of the
# bytes. Each connection to LISTEN_PORT gets one of its own to UPSTREAM_PORT.
#   perl delayProxy.pl LISTEN_PORT UPSTREAM_PORT DELAY_MS
use strict;
use warnings;
use IO::Select;
use IO::Socket::INET;
use Socket qw(IPPROTO_TCP TCP_NODELAY);
use Time::HiRes qw(time);

my ($listenPort, $upstreamPort, $delayMs) = @ARGV;
die "usage: delayProxy.pl LISTEN_PORT UPSTREAM_PORT DELAY_MS\n" unless defined $delayMs;
my $delay = $delayMs / 1000;
my $listener = IO::Socket::INET->new(LocalAddr => '127.0.0.1', LocalPort => $listenPort, Listen => 128,
                                     ReuseAddr => 1) or die "delayProxy: cannot listen on $listenPort: $!\n";
$| = 1;
print "listening\n";
my $readers = IO::Select->new($listener);
my (%other, %queue, %socket); # by descriptor: the socket at the other end, what waits to go to it

sub drop {
    my @sockets = grep { defined } @_;
    for my $s (@sockets) {
        my $fd = fileno($s);
        next unless defined $fd && $socket{$fd};
        $readers->remove($s);
        delete $socket{$fd};
        delete $queue{$fd};
        delete $other{$fd};
        close($s);
    }
}

while (1) {
    my $now = time;
    my $next;
    for my $fd (keys %queue) {
        my $waiting = $queue{$fd} or next; # dropped meanwhile
        while ($queue{$fd} && @$waiting && $waiting->[0][0] <= $now) {
            my (undef, $bytes) = @{shift @$waiting};
            my $to = $socket{$fd};
            if (!defined $bytes) { # one end closed: so does the other, in its turn
                drop($to, $other{$fd} // ());
                last;
            }
            my $off = 0;
            while ($off < length $bytes) {
                my $n = syswrite($to, $bytes, length($bytes) - $off, $off);
                if (!defined $n) { drop($to, $other{$fd} // ()); last; }
                $off += $n;
            }
        }
        next unless $queue{$fd} && @{$queue{$fd}};
        my $due = $queue{$fd}[0][0];
        $next = $due if !defined $next || $due < $next;
    }
    my $timeout = defined $next ? ($next - time > 0 ? $next - time : 0) : undef;
    for my $s ($readers->can_read($timeout)) {
        if ($s == $listener) {
            my $client = $listener->accept or next;
            my $server = IO::Socket::INET->new(PeerAddr => '127.0.0.1', PeerPort => $upstreamPort)
                or do { close $client; next };
            for my $pair ([$client, $server], [$server, $client]) {
                my ($from, $to) = @$pair;
                setsockopt($from, IPPROTO_TCP, TCP_NODELAY, 1);
                $socket{fileno $from} = $from;
                $other{fileno $from} = $to;
                $queue{fileno $from} = [];
                $readers->add($from);
            }
            next;
        }
        my $to = $other{fileno $s} or next;
        my $n = sysread($s, my $bytes, 65536);
        push @{$queue{fileno $to}}, [time + $delay, $n ? $bytes : undef];
        $readers->remove($s) unless $n;
    }
}
