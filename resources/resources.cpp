// Anchor for the resource library: the resource files themselves are compiled
// in by qt_add_resources.
