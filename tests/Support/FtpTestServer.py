#!/usr/bin/python3
"""An FTP server on 127.0.0.1 for the tests: a user with a password and anonymous access, each in a folder
of its own below the given root. Prints its port on the first line once it listens.

Uploads of a file whose name contains "Broken" fail after their first bytes, leaving what arrived on
the disk, as a server does whose connection breaks during a transfer. Faults of a server that stops
working, by the name of the file uploaded: "Stall" keeps the data connection open but stops reading it
after 64 KiB; "Silent" gets no reply to its STOR; "Vanish" has the server close the connection at its
STOR; "Hang" has the whole server stop at its STOR, answering no one any more (new connections are still
taken in by the system, and wait)."""
import logging
import sys
import threading
import warnings

from pyftpdlib.authorizers import DummyAuthorizer
from pyftpdlib.filesystems import AbstractedFS
from pyftpdlib.handlers import DTPHandler, FTPHandler
from pyftpdlib.servers import FTPServer

USER, PASSWORD = "pellary", "s3cret;pw"


class BreakingFile:
    def __init__(self, file):
        self._file = file
        self.closed = False
        self.name = file.name

    def write(self, data):
        self._file.write(data[:100])
        self._file.flush()
        raise OSError("the disk broke")

    def close(self):
        self.closed = True
        self._file.close()


class FileSystem(AbstractedFS):
    def open(self, filename, mode):
        file = super().open(filename, mode)
        if "w" in mode and "Broken" in filename:
            return BreakingFile(file)
        return file


class StallingDTPHandler(DTPHandler):
    def handle_read(self):
        name = getattr(self.file_obj, "name", "") or ""
        if self.receive and "Stall" in name and self.tot_bytes_received >= 65536:
            self.del_channel()
            return
        super().handle_read()

    handle_read_event = handle_read


class Handler(FTPHandler):
    def ftp_STOR(self, file, mode="w"):
        if "Silent" in file:
            return None
        if "Hang" in file:
            threading.Event().wait()
        if "Vanish" in file:
            self.close()
            return None
        return super().ftp_STOR(file, mode)


def main():
    root = sys.argv[1]
    logging.basicConfig(level=logging.WARNING)
    warnings.simplefilter("ignore")
    authorizer = DummyAuthorizer()
    authorizer.add_user(USER, PASSWORD, root + "/user", perm="elradfmwMT")
    authorizer.add_anonymous(root + "/anonymous", perm="elradfmwMT")
    handler = Handler
    handler.dtp_handler = StallingDTPHandler
    handler.authorizer = authorizer
    handler.abstracted_fs = FileSystem
    handler.banner = "test server ready"
    server = FTPServer(("127.0.0.1", 0), handler)
    print(server.address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
