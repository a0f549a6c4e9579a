// Compiled against one layer's target with a header of a higher layer: the
// build must not find that header.
#include PROBE_HEADER
