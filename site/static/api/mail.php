<?php
/*
 * E-mail and SMS delivery.
 *
 * This deployment does not provide the hosted messaging service. Where it runs, this script hands
 * signing invitations and one-time codes to the e-mail and SMS webhooks configured for the
 * deployment; it sends no document content.
 *
 * Here every request is answered with 501 and a short JSON error.
 */

declare(strict_types=1);

http_response_code(501);
header('Content-Type: application/json');
echo '{"error":"Not available in this deployment","ok":false}';
