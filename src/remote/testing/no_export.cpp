// A library that loads but is no server: it exports no DllGetClassObject.
extern "C" __attribute__((visibility("default"))) int VostelTestNothingHere() { return 0; }
