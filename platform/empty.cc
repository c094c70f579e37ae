// Placeholder for a platform part that has no sources yet.
