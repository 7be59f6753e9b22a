// The run mode word that the program's shell owns, for the test programs.
int RunMode = 1;
