#!/usr/bin/perl
# Reads a QIF file with Finance::QIF, an independent QIF implementation, and prints each
# account's balance (the sum of the transactions its own block lists, in cents) as one JSON
# object. Amounts are read in the "1,234.56" format.
#   qif_balances.pl FILE
use strict;
use warnings;
use Finance::QIF;
use JSON::PP;

my ($path) = @ARGV;
my $in = Finance::QIF->new(file => $path);
my %cents;
my $account = '';
while (my $record = $in->next) {
    if ($record->{header} eq 'Account') {
        $account = $record->{name};
        $cents{$account} //= 0;
        next;
    }
    next unless defined $record->{transaction};
    (my $amount = $record->{transaction}) =~ s/,//g;
    $cents{$account} += sprintf('%.0f', $amount * 100);
}
print JSON::PP->new->canonical->encode(\%cents);
