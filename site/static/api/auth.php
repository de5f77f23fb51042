<?php
/*
 * Hosted account service.
 *
 * This deployment does not provide the hosted account service. Where it runs, this script is
 * responsible for the login state of a browser session, the CSRF token that guards every
 * state-changing call, single sign-on (login redirect and callback), the current identity,
 * sign-out, and the creation and revocation of service keys.
 *
 * Here it answers every request with 501 and a short JSON error, so pages that probe it can
 * tell that accounts are unavailable instead of waiting on a half-working endpoint.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo '{"error":"Not available in this deployment","ok":false}';
