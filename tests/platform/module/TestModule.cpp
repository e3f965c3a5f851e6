// A small library for the module-loading tests.
extern "C" {
int TestModuleAnswer() { return 42; }
int TestModuleAdd(int a, int b) { return a + b; }
}
