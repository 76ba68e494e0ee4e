// Keeps the codec library non-empty before its modules exist.
namespace ddat {
int CodecsAnchor() { return 0; }
}  // namespace ddat
