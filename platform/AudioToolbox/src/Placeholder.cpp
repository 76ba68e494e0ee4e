// Filled by the reader, converter and writer modules.
namespace ddat {
int PlaceholderAnchor() { return 0; }
}  // namespace ddat
