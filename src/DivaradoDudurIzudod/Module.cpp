// Module start-up and shut-down: a plain count the host raises and lowers.
namespace DivaradoDudurIzudod {
namespace {
int gModuleCount = 0;
}
__attribute__((visibility("default"))) void Initialize() { ++gModuleCount; }
__attribute__((visibility("default"))) void Terminate() { --gModuleCount; }
}  // namespace DivaradoDudurIzudod
