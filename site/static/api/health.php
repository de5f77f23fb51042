<?php
/*
 * Capability report of a hosted server.
 *
 * This deployment does not run a processing server. Where one runs, this script reports which
 * command-line tools the server has, so pages can offer only the operations it can perform.
 * Those operations now run in Vellumo Desktop on the user's own computer.
 *
 * Here every request is answered with 501 and a short JSON error.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo '{"error":"Not available in this deployment","ok":false}';
