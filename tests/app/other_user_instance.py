#!/usr/bin/python3
# A listening single-instance door owned by another user, for the single-instance tests (run as
# root): other_user_instance.py FOLDER MODE
#   folder  the other user makes FOLDER first (open to all), with a lock naming its own live
#           process, and listens in it
#   socket  FOLDER is the caller's; the socket is bound in it, then the process becomes the
#           other user before it listens
# Prints "ready" once listening, then "got:" and whatever one connection sent (nothing within
# five seconds: nothing).
import os, socket, sys

NOBODY = 65534
folder, mode = sys.argv[1], sys.argv[2]
if mode == "folder":
    os.setgid(NOBODY)
    os.setuid(NOBODY)
    os.mkdir(folder)
    os.chmod(folder, 0o777)
    with open(os.path.join(folder, "kavaro.lock"), "w") as lock:
        name = os.path.basename(os.readlink("/proc/self/exe"))
        lock.write("%d\n%s\n%s\n" % (os.getpid(), name, socket.gethostname()))
path = os.path.join(folder, "kavaro.socket")
server = socket.socket(socket.AF_UNIX)
server.bind(path)
os.chmod(path, 0o777)
if mode == "socket":
    os.setgid(NOBODY)
    os.setuid(NOBODY)
server.listen(1)
print("ready", flush=True)
server.settimeout(5)
received = b""
try:
    connection, _ = server.accept()
    connection.settimeout(5)
    while True:
        chunk = connection.recv(65536)
        if not chunk:
            break
        received += chunk
except OSError:
    pass
sys.stdout.write("got:" + received.decode("utf-8", "replace"))
