// The shared library is assembled from the module libraries; this unit only gives it a source.
