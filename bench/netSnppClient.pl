#!/usr/bin/perl
# The scripting-language peer of the paging benchmarks: Perl's Net::SNPP (Debian package
# libnet-snpp-perl) paging the pager IDs given on standard input, one a line, over one connection,
# then QUIT. With PAGERS_PER_TRANSACTION (default 1), that many pagers share one transaction
# (send(Pager => [...]): a PAGE for each, then one MESS and one SEND).
#   perl netSnppClient.pl PORT MESSAGE [PAGERS_PER_TRANSACTION] < ids.txt
use strict;
use warnings;
use Net::SNPP;

my ($port, $message, $perTransaction) = @ARGV;
die "usage: netSnppClient.pl PORT MESSAGE [PAGERS_PER_TRANSACTION] < ids\n" unless defined $message;
$perTransaction //= 1;
my $snpp = Net::SNPP->new('127.0.0.1', Port => $port) or die "netSnppClient: cannot connect: $!\n";
my @ids = map { chomp; $_ } <STDIN>;
while (my @transaction = splice(@ids, 0, $perTransaction)) {
    my $pagers = @transaction == 1 ? $transaction[0] : [@transaction];
    $snpp->send(Pager => $pagers, Message => $message) or die "netSnppClient: page @transaction refused\n";
}
$snpp->quit;
