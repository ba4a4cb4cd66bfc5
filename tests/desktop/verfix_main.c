/* A program that exists only to carry a version block for the version tests. */
int main(void) { return 0; }
