#!/usr/bin/perl
# Writes seeded QIF files with Finance::QIF's writer and reads them back with its reader, an
# independent QIF implementation. Prints one JSON list: per file its path, the number-format
# and date-format codes it was written in, and the transactions as Finance::QIF reads them
# (with the account of their account block and the generated date and amount beside them),
# and the account blocks' names and types in the order they first appear.
#   qif_oracle.pl SEED FOLDER COUNT
use strict;
use warnings;
use Finance::QIF;
use JSON::PP;
use Encode qw(decode_utf8);

my ($seed, $folder, $count) = @ARGV;
srand($seed);

sub pick { return $_[ int(rand(@_)) ]; }

my @words = ('Shop', 'Rent', 'Salary', 'Caf' . "\xc3\xa9", 'Gas Station', 'M' . "\xc3\xbc" . 'ller', 'Bank fee',
             '  Lead', 'Trail  ', 'A/B', 'x', 'Tab' . "\t" . 'bed');
my @categories = ('Food', 'Food:Groceries', 'Food:Restaurants', 'Car:Fuel', 'Car:Insurance:Yearly', 'Salary',
                  'Rent', 'Misc/Other', 'Taxes:2014', 'X');
my @separators = (['.', ','], [',', '.'], [',', ' '], ['.', "'"], [',', "'"]);
my @dateCodes = (0, 1, 5, 6, 7, 8, 9, 10);

sub amountText {
    my ($cents, $nf, $decorate) = @_;
    my ($dec, $grp) = @{ $separators[$nf] };
    my $neg = $cents < 0;
    my $abs = abs($cents);
    my $int = int($abs / 100);
    my $frac = sprintf('%02d', $abs % 100);
    my $digits = "$int";
    1 while $digits =~ s/^(\d+)(\d{3})/$1$grp$2/;
    my $text = ($neg ? '-' : '') . $digits . $dec . $frac;
    $text = $digits if !$neg && $abs % 100 == 0 && rand() < 0.2;
    return $text unless $decorate;
    my $r = rand();
    return '$' . $text if $r < 0.15;
    return "\xe2\x82\xac " . $text if $r < 0.25;
    return "\xc2\xa3" . $text if $r < 0.3;
    return ' ' . $text . ' ' if $r < 0.4;
    return $text;
}

sub dateText {
    my ($y, $m, $d, $code) = @_;
    my $yy = sprintf('%02d', $y % 100);
    return "$m/$d/$y" if $code == 0;
    return "$d.$m.$y" if $code == 1;
    return sprintf('%02d%02d%04d', $d, $m, $y) if $code == 5;
    return "$d/$m/$y" if $code == 6;
    return "$d/$m'$yy" if $code == 7;
    return "$m/$d'$yy" if $code == 8;
    return sprintf('%02d%02d%04d', $m, $d, $y) if $code == 9;
    return sprintf('%02d-%02d-%04d', $m, $d, $y);
}

# A transfer as writers put it in "L" and "S" lines: the account in brackets, alone, with blanks
# around it, with a class after it, or after a category path.
sub transferText {
    my $account = '[Account ' . (1 + int(rand(3))) . ']';
    my $r = rand();
    return $account if $r < 0.4;
    return "$account/Business" if $r < 0.6;
    return " $account " if $r < 0.75;
    return pick(@categories) . ":$account" if $r < 0.9;
    return "[Nested:Account]/Business:Travel";
}

# An "L" or "S" value read by the QIF convention: a name in brackets is an account, the text
# before it a category path (its trailing ':' and blanks dropped), the text after it a class.
sub categoryField {
    my ($text) = @_;
    return { categoryPath => $text } unless $text =~ /^([^\[]*)\[(?:([^\]]*)\])?/;
    my ($path, $account) = ($1, $2 // '');
    $path =~ s/^[ \t]+//;
    $path =~ s/[ \t:]+$//;
    my %field;
    $field{categoryPath} = $path if length $path;
    $field{transferAccount} = $account if length $account;
    return \%field;
}

sub utf8Tree {
    my ($value) = @_;
    return $value unless defined $value;
    return [ map { utf8Tree($_) } @$value ] if ref $value eq 'ARRAY';
    return { map { $_ => utf8Tree($value->{$_}) } keys %$value } if ref $value eq 'HASH';
    return decode_utf8($value);
}

my @files;
for my $n (1 .. $count) {
    my $nf = int(rand(5));
    my $dc = pick(@dateCodes);
    my $path = "$folder/oracle$n.qif";
    my $out = Finance::QIF->new(file => ">$path");
    my @generated;

    # A category list first: its header is the file's "!type" within the first characters.
    $out->header('Type:Cat');
    for my $c (1 .. 1 + int(rand(4))) {
        my %record = (header => 'Type:Cat', name => pick(@categories));
        $record{description} = pick(@words) if rand() < 0.5;
        $out->write(\%record);
    }
    # An AutoSwitch account list: names only, not the blocks that follow.
    my $autoAccounts = 0;
    if (rand() < 0.5) {
        $out->header('Option:AutoSwitch');
        $out->header('Account');
        $autoAccounts = 1 + int(rand(2));
        $out->write({ header => 'Account', name => "Listed$_", type => 'Bank' }) for 1 .. $autoAccounts;
        $out->header('Clear:AutoSwitch');
    }
    my @sections = (['Bank', 'Type:Bank'], ['Cash', 'Type:Cash'], ['CCard', 'Type:CCard'],
                    ['Oth A', 'Type:Oth A'], ['Oth L', 'Type:Oth L']);
    my $first = 1;
    for my $a (1 .. 1 + int(rand(3))) {
        my ($type, $header) = @{ pick(@sections) };
        $out->header('Account');
        $out->write({ header => 'Account', name => "Account $a", type => $type, description => pick(@words) });
        $out->header($header);
        for my $t (1 .. 1 + int(rand(12))) {
            my $y = pick(1995 .. 2049);
            my $m = 1 + int(rand(12));
            # Days above 12 where a day-first and a month-first reading would both fit.
            my $d = ($dc == 0 || $dc == 1 || $dc == 10) ? 1 + int(rand(28)) : 13 + int(rand(16));
            my $cents = int(rand(2000000)) - 1000000;
            $cents = 123456 if $first;    # one grouped amount for the number-format detection
            $first = 0;
            my %record = (header => $header, date => dateText($y, $m, $d, $dc),
                          transaction => amountText($cents, $nf, 1));
            $record{payee} = pick(@words) if rand() < 0.8;
            $record{memo} = pick(@words) if rand() < 0.6;
            $record{category} = (rand() < 0.3 ? transferText() : pick(@categories)) if rand() < 0.7;
            $record{number} = "" . int(rand(9999)) if rand() < 0.3;
            $record{status} = pick('*', 'X', 'c') if rand() < 0.3;
            $record{address} = join("\n", map { pick(@words) } 1 .. 1 + int(rand(3))) if rand() < 0.2;
            if (rand() < 0.25) {
                my @splits;
                for my $s (1 .. 1 + int(rand(3))) {
                    my %split = (amount => amountText(int(rand(100000)) - 50000, $nf, 0));
                    $split{category} = (rand() < 0.2 ? transferText() : pick(@categories)) if rand() < 0.8;
                    $split{memo} = pick(@words) if rand() < 0.6;
                    push @splits, \%split;
                }
                $record{splits} = \@splits;
            }
            $out->write(\%record);
            push @generated, { y => $y, m => $m, d => $d, cents => $cents };
        }
    }
    # Sections to pass over: investments, memorized transactions, classes.
    if (rand() < 0.5) {
        $out->header('Account');
        $out->write({ header => 'Account', name => 'Broker', type => 'Invst' });
        $out->header('Type:Invst');
        $out->write({ header => 'Type:Invst', date => '1/2/2014', action => 'Buy', security => 'ACME',
                      price => '10.00', quantity => '5', transaction => '50.00' });
    }
    if (rand() < 0.5) {
        $out->header('Type:Memorized');
        $out->write({ header => 'Type:Memorized', type => 'P', payee => 'Rent', transaction => '-700.00',
                      memo => 'monthly' });
        $out->header('Type:Class');
        $out->write({ header => 'Type:Class', name => 'Business' });
    }
    $out->close;

    my $in = Finance::QIF->new(file => $path);
    my (@transactions, @catNames, $account, @accounts, %accountSeen);
    my $accountsSeen = 0;
    while (my $record = $in->next) {
        my $h = $record->{header} // '';
        if ($h eq 'Account') {
            $accountsSeen++;
            if ($accountsSeen > $autoAccounts) {
                $account = $record->{name};
                push @accounts, { name => decode_utf8($account), type => $record->{type} // '' }
                  unless $accountSeen{$account}++;
            }
            next;
        }
        if ($h eq 'Type:Cat') {
            push @catNames, $record->{name};
            next;
        }
        next unless $h =~ /^Type:(Bank|Cash|CCard|Oth A|Oth L)$/;
        my %t = map { $_ => $record->{$_} } grep { exists $record->{$_} }
          qw(date transaction payee memo category number address status);
        if (exists $t{transaction}) {
            my $text = decode_utf8($t{transaction});
            $text =~ s/[\$\x{a3}\x{20ac}]//g;
            $text =~ s/^[ \t]+//;
            $t{transaction} = $text;
        }
        $t{field} = categoryField($t{category}) if exists $t{category};
        $t{splits} = [ map { { %$_, exists $_->{category} ? (field => categoryField($_->{category})) : () } }
                       @{ $record->{splits} } ] if exists $record->{splits};
        $t{account} = $account if defined $account;
        push @transactions, utf8Tree(\%t);
    }
    push @files, { path => $path, numberFormat => $nf, dateFormat => $dc, generated => \@generated,
                   transactions => \@transactions, categories => utf8Tree(\@catNames),
                   accounts => \@accounts };
}
print JSON::PP->new->utf8->canonical->encode(\@files);
