// A library that loads but exports none of the archiver entries: it stands in
// for a library whose entries are missing.
extern "C" int OrvellaEmptyDouble() { return 0; }
