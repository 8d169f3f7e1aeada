// The smallest program there is to wait for: it ends as soon as it starts.
int main() { return 0; }
