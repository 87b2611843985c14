#!/usr/bin/env bash
# The usual alternative, as an administrator would write it by hand: the same
# two screens and the same acceptance rule, with the word in the clear. Only a
# yardstick for the benchmark.
word=tulip
printf '\e[40m\e[2J\e[?25l\e[3;29H\e[35mSCORE ERASING UTILITY'
printf '\e[22;13H\e[97mPRESS THE SPACE BAR TO ERASE THE CURRENT SCORE LIST'
while IFS= read -rsn1 key && [ "$key" != " " ]; do :; done
printf '\e[2J\e[4;19HEnter the correct password and press <RETURN>\e[5;17H\e[30m\e[?25h'
IFS= read -rs entry
printf '\e[97m'
if [ "$entry" = "$word" ] || [ "$entry" = "${word^^}" ] || [ "$entry" = "${word^}" ]; then
  for _ in 1 2 3 4 5 6 7 8 9 10; do printf '"xx",0\r\n'; done > score.seq
fi
printf '\e[0m'
