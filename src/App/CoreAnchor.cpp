// Keeps the core library non-empty until the system code arrives.
