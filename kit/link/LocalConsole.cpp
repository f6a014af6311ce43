// The local console (being written).
