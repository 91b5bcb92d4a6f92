// Anchor of the shared test-support library; helpers live beside it.
namespace TavorenTest {
int SupportLibraryAnchor() { return 0; }
}  // namespace TavorenTest
