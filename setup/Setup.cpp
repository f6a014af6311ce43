// The setup utility (being written).
