// The library the loading tests load at run time. It imports from vantrel_test_dependency.dll,
// so loading it also shows where the system looked for its dependencies.
extern "C" __declspec(dllimport) const char* testDependencyIdentity();

extern "C" __declspec(dllexport) const char* testLibraryDependencyIdentity() {
    return testDependencyIdentity();
}
