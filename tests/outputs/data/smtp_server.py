"""A mail server for the e-mail alarm's tests, on 127.0.0.1 at a port the system picks.

Prints one JSON object per line on stdout: first {"port": N}, then one per event:
  {"event": "auth", "tls": bool, "ok": bool}        (an AUTH attempt; the password itself is not printed)
  {"event": "data", "tls": bool, "from": ..., "rcpt": [...], "content": base64}
  {"event": "closed"}                                (a client's connection ended)
Recipients whose local part starts with "reject" are refused with 550.

Options: --cert FILE --key FILE (offer STARTTLS, require it before AUTH), --user U --password P (AUTH
required), --no-tls (offer AUTH without STARTTLS). Ends when stdin closes.
"""
import argparse
import asyncio
import base64
import json
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword


def emit(obj):
    sys.stdout.write(json.dumps(obj) + "\n")
    sys.stdout.flush()


class Handler:
    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.split("@")[0].startswith("reject"):
            return "550 5.1.1 <%s>: Recipient address rejected" % address
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        emit({"event": "data", "tls": session.ssl is not None, "from": envelope.mail_from,
              "rcpt": envelope.rcpt_tos,
              "content": base64.b64encode(envelope.original_content or b"").decode()})
        return "250 Message accepted"


class Server(SMTP):
    def connection_lost(self, error):
        emit({"event": "closed"})
        super().connection_lost(error)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--cert")
    ap.add_argument("--key")
    ap.add_argument("--user")
    ap.add_argument("--password")
    ap.add_argument("--no-tls", action="store_true")
    args = ap.parse_args()

    context = None
    if args.cert and not args.no_tls:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(args.cert, args.key)

    def authenticator(server, session, envelope, mechanism, auth_data):
        ok = (isinstance(auth_data, LoginPassword) and auth_data.login.decode() == args.user
              and auth_data.password.decode() == args.password)
        emit({"event": "auth", "tls": session.ssl is not None, "ok": ok})
        return AuthResult(success=ok)

    def factory():
        kwargs = dict(hostname="localhost", tls_context=context, require_starttls=context is not None)
        if args.user:
            kwargs.update(authenticator=authenticator, auth_required=True,
                          auth_require_tls=not args.no_tls)
        return Server(Handler(), **kwargs)

    async def run():
        loop = asyncio.get_running_loop()
        server = await loop.create_server(factory, "127.0.0.1", 0)
        emit({"port": server.sockets[0].getsockname()[1]})
        # Ends with the test: stdin closes when the test process lets go of it.
        await loop.run_in_executor(None, sys.stdin.read)
        server.close()

    asyncio.run(run())


if __name__ == "__main__":
    main()
