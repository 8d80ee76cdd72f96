// A shared library that is no runtime client: it lacks VRClientCoreFactory.
extern "C" int NotARuntime() { return 0; }
