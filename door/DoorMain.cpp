// The door main flow (being written).
