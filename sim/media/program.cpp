// A program of the installation media (setup.exe, finsql.exe, fin.exe): it
// does nothing and ends. The program reads only its file and its version
// resource, which every copy gets from its own build.

int wmain() { return 0; }
