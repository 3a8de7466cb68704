// The program's name and version, shown by the usage text and the summary.
namespace app {
extern const char* const kProgramName = "idle-defence";
extern const char* const kVersion = "0.1.0";
}  // namespace app
