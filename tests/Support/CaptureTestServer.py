#!/usr/bin/env python3
"""A data-capture server for the tests: the web service and the file service on 127.0.0.1, with projects,
batch types, tasks, batches, documents, pages and files in memory, and faults it can be told to inject.

Started as `CaptureTestServer.py [port]`; prints "PORT <number>" once it listens and stops when its standard
input closes. POST /control takes a JSON command:
  {"load": {...}}        replaces the data (keys as in State.__init__)
  {"fault": {...}}       queues a fault: "match" (operation name, "FileService:<Action>" or "*"), "kind"
                         (status, fault, raw, drop, delay, drip, badlength, checksum), "count" (default 1) and
                         the kind's values ("status", "body", "text", "seconds")
  {"requests": true}     answers the requests received so far (body in Base64) and forgets them
  {"state": true}        answers the data
"""

import base64
import binascii
import json
import socket
import sys
import threading
import time
import urllib.parse
import xml.etree.ElementTree as ET
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

NS = "urn:www-quorv-com:qantivo"
XSI = "http://www.w3.org/2001/XMLSchema-instance"

# Structures: (field, type); "[T:Count" is an array of T followed by its count element.
STRUCTS = {
    "RegistrationProperty": [("Name", "string"), ("Value", "string")],
    "RegistrationPropertyDef": [("Id", "int"), ("Name", "string"), ("IsRequired", "boolean")],
    "Project": [("Id", "int"), ("Name", "string"), ("Guid", "string"), ("IsTestProject", "boolean")],
    "BatchType": [("Id", "int"), ("Name", "string"), ("Description", "string"),
                  ("PropertyDefs", "[RegistrationPropertyDef:PropertyDefsCount")],
    "Batch": [("Id", "int"), ("Name", "string"), ("BatchTypeId", "int"), ("Priority", "int"),
              ("Description", "string"), ("Properties", "[RegistrationProperty:PropertiesCount")],
    "Page": [("Id", "int"), ("SourceFileName", "string"), ("SourcePageNumber", "int"), ("ErrorText", "string"),
             ("FileVersion", "int")],
    "Document": [("Id", "int"), ("Pages", "[Page:PageCount"), ("IsProcessed", "boolean"),
                 ("HasProcessingErrors", "boolean"), ("HasDocumentErrors", "boolean"), ("ErrorText", "string")],
    "DocumentEx": [("Id", "int"), ("Pages", "[Page:PageCount"), ("IsProcessed", "boolean"),
                   ("HasProcessingErrors", "boolean"), ("HasDocumentErrors", "boolean"), ("ErrorText", "string"),
                   ("ExternalId", "string"), ("Properties", "[RegistrationProperty:PropertiesCount"),
                   ("Priority", "int"), ("FileVersion", "int"), ("OwnerId", "int")],
    "File": [("Name", "string"), ("Bytes", "base64Binary")],
    "Task": [("Id", "int"), ("ProjectId", "int"), ("BatchId", "int"), ("Priority", "int"), ("Status", "int"),
             ("CreationTime", "int"), ("ModificationTime", "int"), ("Comment", "string"), ("StageType", "int"),
             ("UserId", "int"), ("Flags", "int"), ("CreatorId", "int"), ("BatchName", "string")],
    "TaskList": [("Tasks", "[Task:TasksCount")],
    "TaskPage": [("PageId", "int"), ("UncertainSymbols", "int"), ("VerificationSymbols", "int"),
                 ("TotalSymbols", "int"), ("Comment", "string"), ("ImageFileName", "string"),
                 ("ImageSourceDetails", "string"), ("ImageSourcePageNumber", "int"), ("ImageSourceType", "int"),
                 ("Flags", "int"), ("Version", "int")],
    "TaskDocument": [("BatchId", "int"), ("DocumentId", "int"), ("TemplateName", "string"),
                     ("ProcessingStageType", "int"), ("UncertainSymbols", "int"), ("VerificationSymbols", "int"),
                     ("TotalSymbols", "int"), ("Comment", "string"), ("ExternalId", "string"), ("Priority", "int"),
                     ("HasErrors", "boolean"), ("HasWarnings", "boolean"), ("HasAssemblingErrors", "boolean"),
                     ("Flags", "int"), ("Pages", "[TaskPage:PagesCount")],
    "TaskDocumentList": [("Documents", "[TaskDocument:DocumentsCount")],
}


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")


def write_value(name, kind, value):
    if kind in STRUCTS:
        if value is None:
            return "<%s/>" % name
        out = []
        for field, field_kind in STRUCTS[kind]:
            if field_kind.startswith("["):
                item, count_name = field_kind[1:].split(":")
                items = value.get(field)
                out.append(write_array(field, item, items))
                out.append("<%s>%d</%s>" % (count_name, len(items or []), count_name))
            else:
                out.append(write_value(field, field_kind, value.get(field)))
        return "<%s>%s</%s>" % (name, "".join(out), name)
    if value is None and kind in ("string", "base64Binary"):
        return '<%s xsi:nil="true"/>' % name
    if kind == "boolean":
        return "<%s>%s</%s>" % (name, "true" if value else "false", name)
    if kind == "int":
        return "<%s>%d</%s>" % (name, value or 0, name)
    if kind == "base64Binary":
        return "<%s>%s</%s>" % (name, base64.b64encode(value).decode(), name)
    return "<%s>%s</%s>" % (name, escape(value), name)


def write_array(name, item, items):
    if items is None:
        return '<%s xsi:nil="true"/>' % name
    return "<%s>%s</%s>" % (name, "".join(write_value(item, item, v) for v in items), name)


def envelope(inner):
    return ('<?xml version="1.0" encoding="utf-8"?><soap:Envelope xmlns:soap="http://schemas.xmlsoap.org/soap/'
            'envelope/" xmlns:xsi="%s"><soap:Body>%s</soap:Body></soap:Envelope>' % (XSI, inner)).encode()


def fault_body(text):
    return envelope("<soap:Fault><faultcode>soap:Server</faultcode><faultstring>%s</faultstring></soap:Fault>"
                    % escape(text))


def local(tag):
    return tag.rsplit("}", 1)[-1]


def read_params(wrapper):
    params = {}
    for child in wrapper:
        params[local(child.tag)] = read_element(child)
    return params


def read_element(node):
    if node.get("{%s}nil" % XSI) in ("1", "true"):
        return None
    children = list(node)
    if children:
        if all(local(c.tag) in ("int", "string", "LogRecord", "RegistrationProperty") for c in children) and \
                len(set(local(c.tag) for c in children)) == 1:
            return [read_element(c) for c in children]
        return {local(c.tag): read_element(c) for c in children}
    return node.text or ""


def as_int(text):
    return int(text) if text not in (None, "") else 0


class State:
    def __init__(self, data=None):
        data = data or {}
        self.projects = data.get("projects", [])
        self.batch_types = data.get("batchTypes", [])
        self.rights = set(data.get("rights", [t["Id"] for t in self.batch_types]))
        self.tasks = {t["Id"]: t for t in data.get("tasks", [])}
        self.postponed = set(data.get("postponed", []))
        self.task_documents = {int(k): v for k, v in data.get("taskDocuments", {}).items()}
        self.batches = {b["Id"]: b for b in data.get("batches", [])}
        self.documents = {}
        for d in data.get("documents", []):
            self.documents[(d["BatchId"], d["Id"])] = d
        self.custom_files = {k: base64.b64decode(v) for k, v in data.get("customFiles", {}).items()}
        self.custom_file_names = data.get("customFileNames", list(self.custom_files))
        self.streams = {}
        for s in data.get("streams", []):
            key = (s["objectType"], s["projectId"], s["batchId"], s["objectId"], s["streamName"])
            self.streams[key] = {"version": 1, "bytes": base64.b64decode(s["bytes"])}
        self.attachments = {tuple(int(x) for x in k.split("/")): set(v)
                            for k, v in data.get("attachments", {}).items()}
        self.sessions = set(data.get("sessions", []))
        self.next_id = data.get("nextId", 100)
        self.log = []
        self.open_tasks = set()
        self.replaced = []

    def new_id(self):
        self.next_id += 1
        return self.next_id

    def dump(self):
        return {
            "sessions": sorted(self.sessions),
            "postponed": sorted(self.postponed),
            "openTasks": sorted(self.open_tasks),
            "replaced": self.replaced,
            "log": self.log,
            "batches": list(self.batches.values()),
            "documents": [dict(d, BatchId=k[0]) for k, d in self.documents.items()],
            "customFiles": {k: base64.b64encode(v).decode() for k, v in self.custom_files.items()},
            "attachments": {"%d/%d/%d/%d" % k: sorted(v) for k, v in self.attachments.items()},
            "streams": [{"objectType": k[0], "projectId": k[1], "batchId": k[2], "objectId": k[3],
                         "streamName": k[4], "version": v["version"], "bytes": base64.b64encode(v["bytes"]).decode()}
                        for k, v in self.streams.items()],
        }


class ServerFault(Exception):
    pass


def operate(state, op, p):
    """Runs one operation; answers a list of (element, type, value)."""
    if op == "OpenSession":
        sid = state.new_id()
        state.sessions.add(sid)
        return [("return", "int", sid)]
    if op == "IsSessionExists":
        return [("return", "boolean", as_int(p["sessionId"]) in state.sessions)]
    if op == "CloseSession":
        state.sessions.discard(as_int(p["sessionId"]))
        return []
    sid = as_int(p.get("sessionId")) if "sessionId" in p else None
    if sid is not None and sid not in state.sessions:
        raise ServerFault("ERR_PY_SESSION_LOST")
    if op == "GetProjects":
        return [("projects", "[Project", state.projects)]
    if op == "OpenProject":
        for project in state.projects:
            if p["projectNameOrGuid"] in (project["Name"], project["Guid"]):
                return [("return", "int", project["Id"])]
        raise ServerFault("Project %s not found" % p["projectNameOrGuid"])
    if op in ("CloseProject", "ProcessBatch", "CloseBatch"):
        return []
    if op == "GetBatchTypes":
        return [("batchTypes", "[BatchType", state.batch_types)]
    if op == "HasRightsForBatchType":
        return [("return", "boolean", as_int(p["batchTypeId"]) in state.rights)]
    if op == "GetBatchType":
        for t in state.batch_types:
            if t["Id"] == as_int(p["batchTypeId"]):
                return [("return", "BatchType", t)]
        return [("return", "BatchType", {"Id": 0})]
    if op in ("GetPostponedTasks", "GetAvailableTasks"):
        want = op == "GetPostponedTasks"
        tasks = [t for i, t in sorted(state.tasks.items()) if (i in state.postponed) == want]
        return [("return", "TaskList", {"Tasks": tasks})]
    if op == "GetTaskInfo":
        return [("return", "Task", state.tasks.get(as_int(p["taskId"]), {"Id": 0}))]
    if op == "GetTaskDocuments":
        return [("return", "TaskDocumentList", {"Documents": state.task_documents.get(as_int(p["taskId"]), [])})]
    if op == "OpenTask":
        tid = as_int(p["taskId"])
        ok = tid in state.tasks and tid not in state.open_tasks
        if ok:
            state.open_tasks.add(tid)
            state.postponed.discard(tid)
        return [("return", "boolean", ok)]
    if op in ("CloseTaskEx", "CancelTask", "SendTaskToException"):
        tid = as_int(p["taskId"])
        state.open_tasks.discard(tid)
        state.tasks.pop(tid, None)
        return []
    if op == "PostponeTask":
        tid = as_int(p["taskId"])
        state.open_tasks.discard(tid)
        state.postponed.add(tid)
        if tid in state.tasks:
            state.tasks[tid]["Comment"] = p.get("comment")
        return []
    if op == "OpenBatch":
        return [("return", "boolean", as_int(p["batchId"]) in state.batches)]
    if op == "AddNewBatch":
        batch = p["batch"]
        bid = state.new_id()
        props = batch.get("Properties") or None
        state.batches[bid] = {"Id": bid, "Name": batch.get("Name"), "BatchTypeId": as_int(batch.get("BatchTypeId")),
                              "Priority": as_int(batch.get("Priority")), "Description": batch.get("Description"),
                              "Properties": props}
        return [("return", "int", bid)]
    if op == "GetBatch":
        return [("return", "Batch", state.batches.get(as_int(p["batchId"]), {"Id": 0}))]
    if op == "GetDocuments":
        bid = as_int(p["batchId"])
        return [("documents", "[Document", [d for k, d in state.documents.items() if k[0] == bid])]
    if op == "AddNewDocumentEx":
        bid = as_int(p["batchId"])
        doc = p["document"]
        did = state.new_id()
        state.documents[(bid, did)] = {"Id": did, "Pages": [], "ExternalId": doc.get("ExternalId"),
                                       "Properties": doc.get("Properties") or None,
                                       "Priority": as_int(doc.get("Priority")),
                                       "Exclude": p.get("excludeFromAutomaticAssembling") == "true"}
        return [("return", "int", did)]
    if op == "GetDocument":
        key = (as_int(p["batchId"]), as_int(p["documentId"]))
        return [("return", "DocumentEx", state.documents.get(key, {"Id": 0}))]
    if op == "DeleteDocument":
        return [("return", "boolean",
                 state.documents.pop((as_int(p["batchId"]), as_int(p["documentId"])), None) is not None)]
    if op == "DeletePage":
        doc = state.documents.get((as_int(p["batchId"]), as_int(p["documentId"])))
        if not doc:
            return [("return", "boolean", False)]
        before = len(doc["Pages"])
        doc["Pages"] = [pg for pg in doc["Pages"] if pg["Id"] != as_int(p["pageId"])]
        return [("return", "boolean", len(doc["Pages"]) != before)]
    if op == "AddNewPageEx":
        key = (as_int(p["batchId"]), as_int(p["documentId"]))
        if key not in state.documents:
            raise ServerFault("ERR_PY_NO_DOCUMENT %d" % key[1])
        pid = state.new_id()
        page = p["page"]
        state.documents[key]["Pages"].append({"Id": pid, "SourceFileName": page.get("SourceFileName"),
                                              "SourcePageNumber": as_int(page.get("SourcePageNumber"))})
        return [("return", "int", pid)]
    if op == "ReplacePageImage":
        state.replaced.append(as_int(p["pageId"]))
        return []
    if op == "LoadCustomFile":
        name = p["fileName"]
        return [("return", "File", {"Name": name, "Bytes": state.custom_files.get(name)})]
    if op == "SaveCustomFile":
        f = p["file"]
        state.custom_files[f["Name"]] = base64.b64decode(f.get("Bytes") or "")
        if f["Name"] not in state.custom_file_names:
            state.custom_file_names.append(f["Name"])
        return []
    if op == "GetCustomFileNames":
        return [("fileNames", "[string", state.custom_file_names)]
    if op == "SaveAttachment":
        key = (as_int(p["type"]), as_int(p["objectId"]), as_int(p["batchId"]), as_int(p["projectId"]))
        state.attachments.setdefault(key, set()).add(p["file"]["Name"])
        return []
    if op == "RemoveAttachment":
        key = (as_int(p["type"]), as_int(p["objectId"]), as_int(p["batchId"]), as_int(p["projectId"]))
        state.attachments.get(key, set()).discard(p["fileName"])
        return []
    if op == "GetAttachmentNames":
        key = (as_int(p["type"]), as_int(p["objectId"]), as_int(p["batchId"]), as_int(p["projectId"]))
        return [("fileNames", "[string", sorted(state.attachments.get(key, set())))]
    if op == "WriteToLog":
        for record in p.get("records") or []:
            state.log.append(dict(record, clientTime=p["clientTime"]))
        return []
    raise ServerFault("Unknown operation %s" % op)


def answer_xml(op, elements):
    out = []
    for name, kind, value in elements:
        if kind.startswith("["):
            out.append(write_array(name, kind[1:], value))
        else:
            out.append(write_value(name, kind, value))
    return envelope('<%sResponse xmlns="%s">%s</%sResponse>' % (op, NS, "".join(out), op))


def parse_multipart(content_type, body):
    boundary = content_type.split("boundary=", 1)[1].strip().encode()
    fields = {}
    for part in body.split(b"\r\n--" + boundary)[1:]:
        if part.startswith(b"--"):
            break
        head, _, value = part[2:].partition(b"\r\n\r\n")
        name = head.split(b'name="', 1)[1].split(b'"', 1)[0].decode()
        fields[name] = value
    return fields


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def setup(self):
        super().setup()
        # Headers and body leave in separate writes; without this each answer waits for a delayed ACK.
        self.connection.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)

    def reply(self, status, body, content_type="text/xml; charset=utf-8"):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = self.rfile.read(length)
        server = self.server
        if self.path == "/control":
            self.control(json.loads(body))
            return
        query = urllib.parse.parse_qs(urllib.parse.urlparse(self.path).query)
        handler = query.get("Handler", [""])[0]
        with server.lock:
            server.requests.append({"path": self.path, "soapAction": self.headers.get("SOAPAction"),
                                    "contentType": self.headers.get("Content-Type"),
                                    "authorization": self.headers.get("Authorization"),
                                    "body": base64.b64encode(body).decode()})
        try:
            if handler == "Version2":
                self.soap(body)
            elif handler == "FileService":
                self.file_service(body)
            else:
                self.reply(404, b"")
        except (BrokenPipeError, ConnectionResetError):
            pass

    def take_fault(self, name):
        server = self.server
        with server.lock:
            for fault in server.faults:
                if fault["match"] in (name, "*") and fault.get("count", 1) > 0:
                    fault["count"] = fault.get("count", 1) - 1
                    return fault
        return None

    def apply_fault(self, fault, normal_body):
        """Answers as the fault says; False when the fault only changes the answer's text."""
        kind = fault["kind"]
        if kind == "status":
            self.reply(fault["status"], fault.get("body", "").encode())
        elif kind == "fault":
            self.reply(500, fault_body(fault["text"]))
        elif kind == "raw":
            self.reply(fault.get("status", 200), fault["body"].encode())
        elif kind == "drop":
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif kind == "delay":
            time.sleep(fault["seconds"])
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        elif kind == "drip":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(normal_body)))
            self.end_headers()
            for i in range(len(normal_body)):
                self.wfile.write(normal_body[i:i + 1])
                self.wfile.flush()
                time.sleep(fault.get("seconds", 0.2))
        elif kind == "badlength":
            self.send_response(200)
            self.send_header("Content-Type", "text/xml")
            self.send_header("Content-Length", str(len(normal_body) + 100))
            self.end_headers()
            self.wfile.write(normal_body)
            self.wfile.flush()
            self.close_connection = True
            self.connection.shutdown(socket.SHUT_RDWR)
        else:
            return False
        return True

    def soap(self, body):
        try:
            root = ET.fromstring(body)
            wrapper = list(list(root)[0])[0]
            op = local(wrapper.tag)
            params = read_params(wrapper)
        except Exception as error:  # a request the server cannot read
            self.reply(500, fault_body("Bad request: %s" % error))
            return
        fault = self.take_fault(op)
        if fault and fault["kind"] in ("status", "fault", "raw", "drop", "delay"):
            self.apply_fault(fault, b"")
            return
        with self.server.lock:
            try:
                answer = answer_xml(op, operate(self.server.state, op, params))
            except ServerFault as error:
                self.reply(500, fault_body(str(error)))
                return
        if fault:
            self.apply_fault(fault, answer)
            return
        self.reply(200, answer)

    def file_service(self, body):
        content_type = self.headers.get("Content-Type", "")
        if content_type.startswith("multipart/form-data, boundary="):
            raw = parse_multipart(content_type, body)
            fields = {k: v.decode("latin-1") for k, v in raw.items() if k != "blob"}
            fields["streamName"] = base64.b64decode(fields.get("streamName", "")).decode("utf-16-le")
            blob = raw.get("blob", b"")
        else:
            fields = {k: v[0] for k, v in urllib.parse.parse_qs(body.decode("ascii"), keep_blank_values=True).items()}
            blob = b""
        action = fields.get("Action")
        fault = self.take_fault("FileService:" + action)
        if fault and fault["kind"] != "checksum" and self.apply_fault(fault, b""):
            return
        key = (as_int(fields.get("objectType")), as_int(fields.get("projectId")), as_int(fields.get("batchId")),
               as_int(fields.get("objectId")), fields.get("streamName", ""))
        state = self.server.state
        with self.server.lock:
            if action == "Save":
                version = as_int(fields.get("version")) + 1
                state.streams[key] = {"version": version, "bytes": blob}
                self.reply(200, str(version).encode(), "text/plain")
            elif action == "Append":
                stream = state.streams.get(key)
                if not stream or as_int(fields.get("offset")) != len(stream["bytes"]):
                    self.reply(400, b"wrong offset", "text/plain")
                    return
                stream["bytes"] += blob
                self.reply(200, b"", "text/plain")
            elif action == "Checksum":
                if key[0] == 7:
                    self.reply(200, b"0", "text/plain")
                    return
                stream = state.streams.get(key, {"bytes": b""})
                crc = binascii.crc32(stream["bytes"]) & 0xffffffff
                if fault:
                    crc ^= 1
                self.reply(200, ("%x" % crc).encode(), "text/plain")
            elif action == "Load":
                stream = state.streams.get(key)
                self.reply(200, stream["bytes"] if stream else b"", "application/octet-stream")
            else:
                self.reply(400, b"unknown action", "text/plain")

    def control(self, command):
        server = self.server
        with server.lock:
            if "load" in command:
                server.state = State(command["load"])
                server.faults = []
            if "fault" in command:
                server.faults.append(command["fault"])
            if "clearFaults" in command:
                server.faults = []
            answer = {}
            if command.get("requests"):
                answer["requests"] = server.requests
                server.requests = []
            if command.get("state"):
                answer["state"] = server.state.dump()
        self.reply(200, json.dumps(answer).encode(), "application/json")


def main():
    port = int(sys.argv[1]) if len(sys.argv) > 1 else 0
    server = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    server.daemon_threads = True
    # Clients that give up in the middle of an answer are part of the tests.
    server.handle_error = lambda request, address: None
    server.lock = threading.Lock()
    server.state = State()
    server.faults = []
    server.requests = []
    threading.Thread(target=server.serve_forever, daemon=True).start()
    print("PORT %d" % server.server_address[1], flush=True)
    sys.stdin.read()
    server.shutdown()


if __name__ == "__main__":
    main()
