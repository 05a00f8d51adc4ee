// A program that does nothing, built as the program is: what starting and
// ending a process costs, in time and in memory, beside a whole run. Not
// part of the program.

int main() { return 0; }
